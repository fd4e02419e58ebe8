// The question box over the real content: which buttons each kind shows, the
// answer it broadcasts (only after its close animation, with the asker's
// "ID"), the back key, a second choice while closing, the colours while it
// fades, and a close whose frames land exactly on the end of the animation.
#include "game/screens/Screen_Dialogue.h"

#include "MenuScreenFixture.h"
#include "game/screens/LabelTextHelpers.h"
#include "game/screens/ScreenSettings.h"
#include "Ostra/Text/BitmapFont.h"
#include "Ostra/Text/FontManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Ostra;
using Tarrow::Screen_Dialogue;

// Drives the question box through the real screen stack. A test describes the box with question(),
// open() pushes and builds it, and tap() or the back key flag chooses an answer. framesUntilGone()
// then runs the close, and the broadcasts the fixture has logged show what was answered. That log
// and the screen stack are shared state, so loops over several cases clear the log or empty the
// stack between rounds. Time moves only through frames, and a zero-length frame handles input
// without advancing an animation.
class DialogueTest : public MenuTest::MenuScreenTest {
protected:
    // Pushes the box with `list` and runs the frame that builds it.
    Screen_Dialogue* open(PropertyList const& list)
    {
        Tarrow::ScreenSettings::goDialogue(list);
        frame(0.0f);
        auto* box = dynamic_cast<Screen_Dialogue*>(ScreenManager::getScreenWithName(Tarrow::ST_DIALOGUE));
        // A fatal assertion cannot stand in a function that returns a value, so a missing box is
        // only recorded here and comes back as null; callers check the pointer where they need to.
        EXPECT_NE(box, nullptr);
        return box;
    }

    static PropertyList question(int type, int id = 7)
    {
        PropertyList list;
        list.setValueForKey("DialogueType", Property(type));
        list.setValueForKey("Header", Property("Leave?"));
        list.setValueForKey("Body", Property("Your progress is saved."));
        list.setValueForKey("ID", Property(id));
        return list;
    }

    static Widget* widget(Screen_Dialogue* box, int id) { return box->mWidgetManager->getWidget(id); }
    // A widget that the layout lacks and one that is hidden both count as not shown.
    static bool shown(Screen_Dialogue* box, int id)
    {
        Widget* w = widget(box, id);
        return w && w->isVisible();
    }
    // The fallback text keeps a missing button apart from a button whose caption is empty.
    static std::string caption(Screen_Dialogue* box, int id)
    {
        auto* button = dynamic_cast<Widget_PushButton*>(widget(box, id));
        return button ? button->getText() : "<none>";
    }

    // A real tap on a widget, through the screen stack.
    static void tap(Screen_Dialogue* box, int id)
    {
        // The position is read at the moment of the tap, so a button that is still sliding is hit
        // where it is now. Touches are given as fractions of the screen: a widget at 160 on a side
        // of 320 is touched at 0.5.
        Vector2 const at = widget(box, id)->getWorldPosition();
        Vector2 const normalised(at.X / ScreenCoord::sScreenSize.X, at.Y / ScreenCoord::sScreenSize.Y);
        ScreenManager::touchDown(0, normalised);
        frame(0.0f);
        ScreenManager::touchUp(0, normalised);
        frame(0.0f);
    }

    // Frames until the box has left the stack (at most `limit`); the count.
    static int framesUntilGone(int limit = 200, float dt = 1.0f / 60.0f)
    {
        // Each frame runs before the check, so the smallest result is 1. A box that outlives the
        // limit gives -1, which fails every lower bound the tests set.
        for (int i = 1; i <= limit; ++i) {
            frame(dt);
            if (!ScreenManager::getScreenWithName(Tarrow::ST_DIALOGUE)) {
                return i;
            }
        }
        return -1;
    }

    // Yes is message 14, no is 15 and OK is 16. A sum of 1 together with one sent message of the
    // expected kind rules out a stray second answer.
    int answers() const { return sent(14) + sent(15) + sent(16); }
};

TEST_F(DialogueTest, TheFactoryMakesItAndEachKindShowsItsButtons)
{
    EXPECT_TRUE(Tarrow::ScreenLoader::canCreate(Tarrow::ST_DIALOGUE));

    struct Case {
        int type;
        char const* yesText;  // "YesText" / "NoText" when set
        bool yes, no, ok;
        char const* yesCaption;
        char const* noCaption;
        char const* okCaption;
    };
    // The last row is a kind with no buttons of its own: the box still opens, but offers none of
    // the three. Empty captions belong to hidden buttons and are not compared.
    Case const cases[] = {
        {0, nullptr, false, false, true, "", "", "OK"},
        {1, nullptr, true, true, false, "Yes", "No", ""},
        {1, "Sure", true, true, false, "Sure", "Nope", ""},
        {2, nullptr, true, true, true, "Yes", "No", "Later"},
        {5, nullptr, false, false, false, "", "", ""},
    };
    for (Case const& c : cases) {
        PropertyList list = question(c.type);
        if (c.yesText) {
            list.setValueForKey("YesText", Property(c.yesText));
            list.setValueForKey("NoText", Property("Nope"));
        }
        Screen_Dialogue* box = open(list);
        ASSERT_NE(box, nullptr) << c.type;
        ASSERT_TRUE(box->mLayoutLoaded) << c.type;
        EXPECT_EQ(shown(box, 300), c.yes) << c.type;
        EXPECT_EQ(shown(box, 310), c.no) << c.type;
        EXPECT_EQ(shown(box, 320), c.ok) << c.type;
        if (c.yes) {
            EXPECT_EQ(caption(box, 300), c.yesCaption);
            EXPECT_EQ(caption(box, 310), c.noCaption);
        }
        if (c.ok) {
            EXPECT_EQ(caption(box, 320), c.okCaption);
        }
        EXPECT_TRUE(shown(box, 10) && shown(box, 20) && shown(box, 100) && shown(box, 110)) << c.type;
        if (c.type == 2) {
            // Yes and no side by side above "later".
            EXPECT_FLOAT_EQ(box->mHomeYes.Y, box->mHomeNo.Y);
            // The row of yes and no must end above the OK button, with less than one unit of
            // overlap allowed for rounding.
            EXPECT_LT(box->mHomeYes.Y + widget(box, 300)->getSize().Y, box->mHomeOk.Y + 1.0f);
        }
        // The stack is emptied so that the next case's lookup by name cannot find this box.
        ScreenManager::popAllScreens();
        ScreenManager::commitScreenChanges();
        frame(0.0f);
    }
}

TEST_F(DialogueTest, APictureUsesItsOwnLayoutAndASmallerRussianHeader)
{
    std::string const picture = "/Tarrow/Textures/full_2.png";
    float headerScale[2] = {0.0f, 0.0f};
    Language const saved = TextManager::mCurrentLanguage;
    for (Language language : {LANGUAGE_ENGLISH_NTSC, LANGUAGE_RUSSIAN}) {
        TextManager::mCurrentLanguage = language;
        PropertyList list = question(0);
        list.setValueForKey("Image", Property(picture));
        Screen_Dialogue* box = open(list);
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->mLayoutLoaded);
        auto* shownPicture = dynamic_cast<Widget_Label*>(widget(box, 120));
        ASSERT_NE(shownPicture, nullptr) << "the picture layout";
        EXPECT_TRUE(shownPicture->isVisible());
        ASSERT_NE(shownPicture->getBGTexture().get(), nullptr);
        EXPECT_EQ(shownPicture->getBGTexture()->getFileName(), picture);
        auto* header = dynamic_cast<Widget_Label*>(widget(box, 100));
        ASSERT_NE(header, nullptr);
        // The comparison serves as the index: English fills slot 0 and Russian slot 1.
        headerScale[language == LANGUAGE_RUSSIAN] = header->getTextScale();
        ScreenManager::popAllScreens();
        ScreenManager::commitScreenChanges();
        frame(0.0f);
    }
    TextManager::mCurrentLanguage = saved;
    BitmapFont* font = FontManager::getInstancePtr()->getFont("normal");
    ASSERT_NE(font, nullptr);
    // The Russian header is fitted to a height of 21: a font line height of 42 would give 0.5
    // times the device factor.
    EXPECT_NEAR(headerScale[1], 21.0f / font->mLineHeight * Tarrow::LabelText::deviceTextFactor(), 1e-4);
    // The English header must be more than a fifth larger, so above 0.6 where the Russian one is
    // 0.5.
    EXPECT_GT(headerScale[0], headerScale[1] * 1.2f);

    // Without a picture the plain layout has none to show.
    Screen_Dialogue* box = open(question(0));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(widget(box, 120), nullptr);
}

TEST_F(DialogueTest, ButtonsAnswerWithTheAskersIdOnlyAfterTheCloseAnimation)
{
    struct Case {
        int type;
        int button;
        int answer;
    };
    Case const cases[] = {{1, 300, 14}, {1, 310, 15}, {0, 320, 16}, {2, 320, 16}, {2, 300, 14}};
    for (Case const& c : cases) {
        clearLog();
        // The ID follows the button, 340 for yes and 350 for no, so neither the helper's default 7
        // nor the fallback -99 can pass for it.
        Screen_Dialogue* box = open(question(c.type, 40 + c.button));
        frames(40);  // fully open
        tap(box, c.button);
        EXPECT_EQ(answers(), 0) << "no answer at the press";
        ASSERT_TRUE(box->mClosing);
        int const took = framesUntilGone();
        EXPECT_GE(took, 29) << c.button;  // about half a second at 60 frames per second
        EXPECT_LE(took, 32) << c.button;
        EXPECT_EQ(answers(), 1) << c.button;
        EXPECT_EQ(sent(c.answer), 1) << c.button;
        EXPECT_EQ(lastSent(c.answer).intForKey("ID", -99), 40 + c.button);
    }
}

TEST_F(DialogueTest, BackKeyAnswersNoOnYesNoAndOkOtherwiseOnce)
{
    struct Case {
        int type;
        int answer;
    };
    // Kind 2 also has a no button, yet its back key answers with OK, the "later" choice.
    for (Case const& c : {Case{1, 15}, Case{0, 16}, Case{2, 16}}) {
        clearLog();
        open(question(c.type));
        frames(40);
        ScreenManager::mBackKeyPressed = true;
        frame();
        ScreenManager::mBackKeyPressed = true;  // a second press while it closes
        frame();
        EXPECT_GT(framesUntilGone(), 0);
        EXPECT_EQ(answers(), 1) << c.type;
        EXPECT_EQ(sent(c.answer), 1) << c.type;
    }

    // Without an "ID" the answer carries -1.
    clearLog();
    // No kind, header or ID is given; the back key must still answer with OK.
    PropertyList bare;
    bare.setValueForKey("Body", Property("Just so you know."));
    Screen_Dialogue* box = open(bare);
    ASSERT_EQ(box->mTexts.size(), 2u);
    EXPECT_EQ(box->mTexts[0], "");  // a body without a header keeps an empty header
    ScreenManager::mBackKeyPressed = true;
    framesUntilGone();
    EXPECT_EQ(lastSent(16).intForKey("ID", -99), -1);
}

TEST_F(DialogueTest, ASecondChoiceWhileClosingReplacesTheFirst)
{
    Screen_Dialogue* box = open(question(1, 3));
    frames(40);
    tap(box, 300);
    frames(10);
    tap(box, 310);
    // About 20 frames of the first close were left after the 10 already run; a full close takes
    // about 30.
    EXPECT_GT(framesUntilGone(), 20);  // the close started again
    EXPECT_EQ(answers(), 1);
    EXPECT_EQ(sent(15), 1);
}

TEST_F(DialogueTest, HeaderKeepsItsColourWhileOtherLabelsFadeThroughWhite)
{
    Screen_Dialogue* box = open(question(1));
    Color const laidOut = box->mHeaderColor;
    ASSERT_NE(laidOut, Color(0, 0, 0, 255));  // the layout's colour was taken
    frames(12);  // part way in
    ASSERT_GT(box->mTimer, 0.0f);
    // The timer runs down from 0.5 to 0, and this turns it into progress from 0 to 1: with 0.3 s
    // left the curve is read at 0.4.
    float const v = box->mCurve->evaluate(2.0f * (0.5f - box->mTimer));
    // Strictly between the ends, or the colour checks below could not tell a fade from a finished
    // or unstarted one.
    ASSERT_GT(v, 0.0f);
    ASSERT_LT(v, 1.0f);
    int const a = static_cast<int>(v * 255.0f);
    auto* header = static_cast<Widget_Label*>(widget(box, 100));
    auto* body = static_cast<Widget_Label*>(widget(box, 110));
    // Each channel is scaled from its laid-out value and cut to a whole number, so 200 at half way
    // gives 100. The body starts from white instead, and all four of its channels become 127.
    EXPECT_EQ(header->getTextColor(), Color(int(laidOut.R * v), int(laidOut.G * v), int(laidOut.B * v),
                                            int(laidOut.A * v)));
    EXPECT_EQ(body->getTextColor(), Color(a, a, a, a));
    // The yes button is on its way in from the left.
    EXPECT_LT(widget(box, 300)->getLocalPosition().X, box->mHomeYes.X);

    // With the 12 frames before, this is well past the half second of opening, so everything must
    // rest at its laid-out place and colour.
    frames(30);
    EXPECT_EQ(header->getTextColor(), laidOut);
    EXPECT_EQ(body->getTextColor(), Color(255, 255, 255, 255));
    EXPECT_NEAR(widget(box, 300)->getLocalPosition().X, box->mHomeYes.X, 1e-3);
    EXPECT_NEAR(widget(box, 300)->getLocalPosition().Y, box->mHomeYes.Y, 1e-3);
    EXPECT_EQ(widget(box, 20)->getBaseSize(), box->mPanelSize);
}

TEST_F(DialogueTest, FramesThatLandExactlyOnTheEndStillCloseAndAnswer)
{
    Screen_Dialogue* box = open(question(0, 9));
    // 0.25 has an exact binary form, so two frames take the timer from 0.5 to exactly 0 and the
    // other two must leave it there. Steps of a sixtieth would rarely land on the end.
    frames(4, 0.25f);
    EXPECT_EQ(box->mTimer, 0.0f);
    tap(box, 320);
    EXPECT_EQ(framesUntilGone(10, 0.25f), 3);  // two to close, the pop at the next
    EXPECT_EQ(sent(16), 1);
    EXPECT_EQ(lastSent(16).intForKey("ID", -99), 9);
}

TEST_F(DialogueTest, NothingMovesWhileAnotherScreenIsOnTop)
{
    Screen_Dialogue* box = open(question(1));
    frames(3);
    // Taken part way through the opening, when any further update would change it.
    float const timer = box->mTimer;
    PropertyList list = question(0);
    Tarrow::ScreenSettings::goDialogue(list);  // a second box over the first
    frames(5);
    // Both boxes carry the same screen name, so the first is read through the pointer kept from
    // before the second was pushed.
    EXPECT_EQ(box->mTimer, timer);
}

}  // namespace
