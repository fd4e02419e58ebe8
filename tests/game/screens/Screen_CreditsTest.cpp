// The credits: what it announces, the version put into its label (and a
// layout text that is not a safe format), the swaying bands, the buttons and
// the Russian fit of the privacy button.
#include "game/screens/Screen_Credits.h"

#include "SettingsPagesFixture.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Text/BitmapFont.h"
#include "Ostra/Text/FontManager.h"
#include "game/screens/LabelTextHelpers.h"

#include <cmath>

namespace {

using namespace Ostra;
using Tarrow::Screen_Credits;

// Layers the credits on the settings fixture: tests open the page, reach its labels by id and
// broadcast the version answer themselves.
class Screen_CreditsTest : public SettingsPagesTest::Fixture {
protected:
    // The EXPECT records a failure but still hands the pointer back, null included, because a
    // gtest ASSERT cannot be used in a function that returns a value. Callers that use the screen
    // do their own ASSERT_TRUE first.
    Screen_Credits* openCredits()
    {
        open({Tarrow::ST_SETTINGS_BACKGROUND, Tarrow::ST_CREDITS});
        auto* screen = top<Screen_Credits>();
        EXPECT_TRUE(screen && screen->mLayoutLoaded);
        return screen;
    }
    // A widget of another type comes back as null and callers dereference the result unchecked, so
    // the id must name a label in the layout.
    Widget_Label* label(Screen_Credits* screen, int id)
    {
        return dynamic_cast<Widget_Label*>(screen->mWidgetManager->getWidget(id));
    }
    // Broadcasting instead of calling messageRx exercises the screen's registration as a receiver
    // along with its handler.
    static void sendVersion(std::string const& version)
    {
        Message answer(16, 20);
        answer.mProperties.setValueForKey("version", Property(version));
        BroadcastManager::getInstancePtr()->messageTx(answer);
    }
};

TEST_F(Screen_CreditsTest, EnterAnnouncesThePageAndAsksForTheVersion)
{
    Screen_Credits* screen = openCredits();
    ASSERT_TRUE(screen);
    // Vectors are compared, so order and repeats count as well as presence.
    EXPECT_EQ(sent({13, 19, 34}), (std::vector<int>{13, 19, 34}));
    EXPECT_EQ(log.properties[0].stringForKey("Event"), "page_view");
    EXPECT_EQ(log.properties[0].stringForKey("location"), "screen_credits");

    // The labels and button of 400-403 share the smallest scale of the labels.
    float const scale = label(screen, 400)->getTextScale();
    EXPECT_EQ(label(screen, 401)->getTextScale(), scale);
    EXPECT_EQ(label(screen, 403)->getTextScale(), scale);
}

TEST_F(Screen_CreditsTest, VersionFillsThePlaceholderOnce)
{
    Screen_Credits* screen = openCredits();
    ASSERT_TRUE(screen);
    ASSERT_EQ(label(screen, 200)->getText(), "Version %s");
    sendVersion("1.4.2");
    EXPECT_EQ(label(screen, 200)->getText(), "Version 1.4.2");
    // The first answer used up the %s, so a second one finds nothing to fill and the label keeps
    // 1.4.2.
    sendVersion("9.9");
    EXPECT_EQ(label(screen, 200)->getText(), "Version 1.4.2");
    EXPECT_FALSE(screen->messageRx(Message(16, 20)));
}

TEST_F(Screen_CreditsTest, VersionFormatNeverReadsMissingArguments)
{
    struct Case {
        char const* format;
        char const* value;
        char const* expected;
    };
    // The first %s takes the value and a later one stays as text, so "%s %s" with 1.0 gives "1.0
    // %s". Other conversions are copied through, %% collapses to one percent sign, and a lone % at
    // the end survives.
    const Case cases[] = {
        {"Version %s", "1.0", "Version 1.0"},
        {"%s %s", "1.0", "1.0 %s"},
        {"%d%n%x %s", "2", "%d%n%x 2"},
        {"100%% v%s", "3", "100% v3"},
        {"trailing %", "4", "trailing %"},
        {"no placeholder", "5", "no placeholder"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(Screen_Credits::formatVersion(c.format, c.value), c.expected) << c.format;
    }
    // A value of 500 characters is cut to 127.
    EXPECT_EQ(Screen_Credits::formatVersion("%s", std::string(500, 'v')).size(), 127u);
}

TEST_F(Screen_CreditsTest, BandsSwayFromTheFirstPhase)
{
    Screen_Credits* screen = openCredits();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(screen->mBandTop && screen->mBandBottom);
    EXPECT_EQ(screen->mSwayPhase, -1.0f);
    float const dt = 0.5f;
    frame(dt);
    frame(dt);
    // Two frames of 0.5 bring the phase from -1 to 0. The top band's offset is then 0.2 * sin(0) =
    // 0, while the bottom band, lagging by 2, is at 0.15 * sin(-2/3), about -0.093.
    float const phase = -1.0f + 2 * dt;
    EXPECT_FLOAT_EQ(screen->mSwayPhase, phase);
    EXPECT_NEAR(screen->mBandTop->getUVRect().upperLeft.X, 0.2 * std::sin(phase / 3.0), 1e-5);
    EXPECT_NEAR(screen->mBandBottom->getUVRect().upperLeft.X, 0.15 * std::sin((phase - 2.0) / 3.0), 1e-5);
    EXPECT_EQ(screen->mBandTop->getUVRect().upperLeft.Y, 0.0f);
}

TEST_F(Screen_CreditsTest, OneBandAloneDoesNotSway)
{
    // Written before the screen opens, since the layout is read then. It holds widget 20 alone,
    // which becomes the top band and leaves the bottom one null.
    mDir.write("/Tarrow/Data/SN_Credits.xml", R"(<Widgets>
  <Widget type="WT_LABEL" id="20" pos="0 0 160 40" size="0 0 320 80" textNT=""/>
</Widgets>)");
    Screen_Credits* screen = openCredits();
    ASSERT_TRUE(screen);
    ASSERT_NE(screen->mBandTop, nullptr);
    EXPECT_EQ(screen->mBandBottom, nullptr);
    Vector2 const before(screen->mBandTop->getUVRect().upperLeft.X, screen->mBandTop->getUVRect().upperLeft.Y);
    frame(0.5f);
    frame(0.5f);
    // Without both bands even the phase stands still, not just the picture.
    EXPECT_EQ(screen->mSwayPhase, -1.0f);
    EXPECT_EQ(screen->mBandTop->getUVRect().upperLeft.X, before.X);
}

TEST_F(Screen_CreditsTest, ButtonsOpenPagesPlayTheLevelAndGoBackOnce)
{
    Screen_Credits* screen = openCredits();
    ASSERT_TRUE(screen);
    // The two lists run in parallel and the loop below uses one index for both, so they are
    // cleared together.
    log.ids.clear();
    log.properties.clear();
    for (int button : {300, 301, 402}) {
        tap(button);
    }
    std::vector<int> pages;
    for (size_t i = 0; i < log.ids.size(); ++i) {
        if (log.ids[i] == 28) {
            // The default of -1 turns a missing URLName into a mismatch instead of a plausible
            // page number.
            pages.push_back(log.properties[i].intForKey("URLName", -1));
        }
    }
    EXPECT_EQ(pages, (std::vector<int>{4, 5, 6}));

    // The button and the back key ask for the same way out; the second request must not add
    // another transition.
    tap(50);
    screen->backKeyPressed();
    settle();
    EXPECT_EQ(names(), (std::vector<unsigned>{Tarrow::ST_SETTINGS_BACKGROUND, Tarrow::ST_SETTINGS}));
    EXPECT_EQ(transitionIds(), std::vector<unsigned>{5});

    restartStack();
    openCredits();
    tap(30);
    settle();
    ASSERT_NE(rec.listOf(Tarrow::ST_GAME), nullptr);
    EXPECT_EQ(rec.listOf(Tarrow::ST_GAME)->stringForKey("Level"), "/Tarrow/Levels/s1_water_level.png");
}

TEST_F(Screen_CreditsTest, OnlyRussianGrowsThePrivacyButton)
{
    for (Language language : {LANGUAGE_ENGLISH_NTSC, LANGUAGE_RUSSIAN}) {
        restartStack();
        // Set before the page opens, because the button's scale and caption are fitted while the
        // screen is being built.
        TextManager::mCurrentLanguage = language;
        Screen_Credits* screen = openCredits();
        ASSERT_TRUE(screen);
        Widget* privacy = screen->mWidgetManager->getWidget(301);
        float const expected = language == LANGUAGE_RUSSIAN ? 1.1f : 1.0f;
        EXPECT_FLOAT_EQ(privacy->getLocalScale().X, expected) << language;
        EXPECT_FLOAT_EQ(privacy->getLocalScale().Y, expected) << language;
        auto* button = dynamic_cast<Widget_PushButton*>(privacy);
        EXPECT_FALSE(button->getText().empty());
        if (language == LANGUAGE_RUSSIAN) {
            // The caption keeps the scale its wrap found, not the one a refit would give.
            BitmapFont* font = FontManager::getInstancePtr()->getFont("normal");
            ASSERT_TRUE(font);
            Vector2 const box(button->getSize().X - button->getTextPaddingH(),
                              button->getSize().Y - button->getTextPaddingV());
            float const start = 21.0f / font->mLineHeight * Tarrow::LabelText::deviceTextFactor();
            float scale = start;
            // The wrap writes the scale it settles on into its first argument, which is then the
            // expected value.
            font->wrapStringInSize(scale, button->getText(), start, box);
            EXPECT_FLOAT_EQ(button->getTextScale(), scale);
            // Comes after the check above because it overwrites the button's text scale.
            button->_resizeFont();
            EXPECT_NE(button->getTextScale(), scale) << "the refit alone would size it otherwise";
        }
    }
}

}  // namespace
