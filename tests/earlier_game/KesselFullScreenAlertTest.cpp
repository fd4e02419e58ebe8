// The earlier game's full-screen alert with its shipped layout and curve: the
// half-second swing in and out (fades, panel turn and growth, the close
// button sliding in from the right), a close asked for mid-swing, and the
// full-screen mode with its picture, two-part text and dropping title.
#include "Ostra/Graphics/GUI/Widget.h"

#include "KesselMenusFixture.h"

#include "earlier_game/screens/KesselScreenIds.h"
#include "earlier_game/screens/Screen_FullScreenAlert.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Math/CurveManager.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Kessel::Screen_FullScreenAlert;

class KesselFullScreenAlertTest : public KesselMenus::Fixture {
protected:
    void SetUp() override
    {
        KesselMenus::Fixture::SetUp();
        if (!IsSkipped()) {
            // The title's face; the game loads it with "normal" (the menus' face stands in).
            Ostra::FontManager::getInstancePtr()->addFont("outlined", "/Tarrow/Fonts/normal.xml");
        }
    }

    Screen_FullScreenAlert* alert() { return top<Screen_FullScreenAlert>(); }

    Screen_FullScreenAlert* openAlert(Ostra::PropertyList const& list)
    {
        open(Kessel::SCREEN_FULL_SCREEN_ALERT, list);
        Screen_FullScreenAlert* shown = alert();
        return shown && shown->mPanel && shown->mCloseButton && shown->mCurve.get() ? shown : nullptr;
    }

    static void run(float seconds)
    {
        for (int i = 0; i < int(seconds * 60.0f + 0.5f); ++i) {
            frame();
        }
    }

    static Ostra::Texture* texture(char const* path)
    {
        return Ostra::TextureManager::getManager()
            ->getTexture(path, Ostra::SharedPtr<Ostra::Callback>(), Ostra::FileManager::PP_USE_TAGS, false)
            .get();
    }

    static Ostra::PropertyList texts(char const* text)
    {
        Ostra::PropertyList list;
        list.setValueForKey("Text", Ostra::Property(text));
        return list;
    }
};

TEST_F(KesselFullScreenAlertTest, SwingsInThenOutAndRemovesItself)
{
    Screen_FullScreenAlert* shown = openAlert(texts("The pack opens soon."));
    ASSERT_TRUE(shown);
    float const angle = shown->mSavedAngle;
    Ostra::Color const textColour = shown->mSavedTextColor;
    Ostra::Vector2 const home = shown->mCloseButtonPos;
    auto* background = dynamic_cast<Ostra::Widget_Label*>(shown->mBackground);
    ASSERT_NE(background, nullptr);
    EXPECT_NE(shown->mPanel->getText().find("opens"), std::string::npos);
    EXPECT_EQ(shown->mWidgetManager->getWidget(Screen_FullScreenAlert::kTitle), nullptr) << "no title unless full-screen";

    // Part-way in: half faded, turned back, shrunk, the button still off to the right.
    run(0.2f);
    EXPECT_GT(background->getBGColor().A, 0);
    EXPECT_LT(background->getBGColor().A, 255);
    EXPECT_LT(shown->mPanel->getLocalAngle(), angle);
    EXPECT_GT(shown->mPanel->getLocalAngle(), angle - 0.3f);
    EXPECT_LT(shown->mPanel->getLocalScale().X, 1.0f);
    EXPECT_GT(shown->mPanel->getLocalScale().X, 0.5f);
    EXPECT_LT(shown->mPanel->getTextColor().A, textColour.A);
    EXPECT_GT(shown->mCloseButton->getLocalPosition().X, home.X);
    EXPECT_LT(shown->mCloseButton->getLocalPosition().X, 1.5f * 320.0f);

    // In: the layout's pose, every colour whole; then nothing moves.
    run(0.4f);
    EXPECT_EQ(shown->mTimer, 0.0f);
    EXPECT_EQ(background->getBGColor().A, 255);
    EXPECT_EQ(shown->mPanel->getTextColor().R, textColour.R);
    EXPECT_EQ(shown->mPanel->getTextColor().A, textColour.A);
    EXPECT_NEAR(shown->mPanel->getLocalAngle(), angle, 1e-4f);
    EXPECT_NEAR(shown->mPanel->getLocalScale().X, 1.0f, 1e-4f);
    EXPECT_NEAR(shown->mCloseButton->getLocalPosition().X, home.X, 0.01f);
    auto* close = dynamic_cast<Ostra::Widget_PushButton*>(shown->mCloseButton);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->getColor().A, 255) << "ids above 100 are not faded";

    // The close button runs the swing backwards, then the alert leaves.
    press(shown, Screen_FullScreenAlert::kCloseButton);
    run(0.25f);
    ASSERT_EQ(alert(), shown);
    EXPECT_LT(background->getBGColor().A, 255);
    EXPECT_GT(shown->mCloseButton->getLocalPosition().X, home.X);
    run(0.35f);
    EXPECT_NE(topName(), unsigned(Kessel::SCREEN_FULL_SCREEN_ALERT));
}

// A curve file that does not read leaves the curve manager's flat default,
// which would keep the alert transparent with its close button off screen:
// the alert swings along a straight line instead, and closes again.
TEST_F(KesselFullScreenAlertTest, WithoutItsEaseCurveTheAlertStillSwingsIn)
{
    Ostra::CurveManager::resetForTests();
    mDir.write("/Curves/ease_in_out.xml", "no curve here");
    open(Kessel::SCREEN_FULL_SCREEN_ALERT, texts("The pack opens soon."));
    Screen_FullScreenAlert* shown = alert();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(shown->mPanel && shown->mCloseButton) << "the layout waits for the curve's answer";
    Ostra::Vector2 const home = shown->mCloseButtonPos;
    auto* background = dynamic_cast<Ostra::Widget_Label*>(shown->mBackground);
    ASSERT_NE(background, nullptr);
    run(0.6f);
    EXPECT_EQ(background->getBGColor().A, 255);
    EXPECT_EQ(shown->mPanel->getTextColor().A, shown->mSavedTextColor.A);
    EXPECT_NEAR(shown->mPanel->getLocalScale().X, 1.0f, 1e-4f);
    EXPECT_NEAR(shown->mCloseButton->getLocalPosition().X, home.X, 0.01f);

    press(shown, Screen_FullScreenAlert::kCloseButton);
    run(0.25f);
    ASSERT_EQ(alert(), shown);
    EXPECT_LT(background->getBGColor().A, 255);
    run(0.35f);
    EXPECT_NE(topName(), unsigned(Kessel::SCREEN_FULL_SCREEN_ALERT));
}

// Closing during the opening swing starts back from the fully open pose.
TEST_F(KesselFullScreenAlertTest, CloseMidSwingStartsFromTheOpenPose)
{
    Screen_FullScreenAlert* shown = openAlert(texts("Soon."));
    ASSERT_TRUE(shown);
    run(0.1f);
    float const early = shown->mPanel->getLocalScale().X;
    shown->backKeyPressed();
    frame();
    EXPECT_GT(shown->mPanel->getLocalScale().X, early);
    EXPECT_GT(shown->mPanel->getLocalScale().X, 0.98f);
    EXPECT_TRUE(shown->mClosing);
    // The whole closing swing follows: half a second from the request.
    run(0.4f);
    EXPECT_EQ(alert(), shown);
    run(0.1f);
    EXPECT_NE(topName(), unsigned(Kessel::SCREEN_FULL_SCREEN_ALERT));
}

TEST_F(KesselFullScreenAlertTest, PictureAndModeFollowTheProperties)
{
    struct Case {
        char const* what;
        bool fullScreen;
        bool image;
        bool bgImage;
        float ratio;
    } const cases[] = {
        {"full-screen with both pictures and a ratio", true, true, true, 2.0f},
        {"full-screen, layout proportions", true, false, false, -1.0f},
        {"boxed, background picture only, ratio unused", false, false, true, 2.0f},
    };
    Ostra::Texture* const panelPicture = texture("/Textures/UI/button.png");
    Ostra::Texture* const backdropPicture = texture("/Textures/UI/button_down.png");
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        restartStack();
        Ostra::PropertyList list = texts("Hidden Depths");
        list.setValueForKey("Text1", Ostra::Property("First part."));
        list.setValueForKey("Text2", Ostra::Property("Second part."));
        list.setValueForKey("ImageFullScreen", Ostra::Property(c.fullScreen ? 1 : 0));
        list.setValueForKey("ImageAspectRatio", Ostra::Property(c.ratio));
        if (c.image) {
            list.setValueForKey("Image", Ostra::Property("UI/button.png"));
        }
        if (c.bgImage) {
            list.setValueForKey("BGImage", Ostra::Property("UI/button_down.png"));
        }
        Screen_FullScreenAlert* shown = openAlert(list);
        ASSERT_TRUE(shown);
        auto* background = dynamic_cast<Ostra::Widget_Label*>(shown->mBackground);
        ASSERT_NE(background, nullptr);
        EXPECT_EQ(shown->mPanel->getBGTexture().get() == panelPicture, c.image);
        EXPECT_EQ(background->getBGTexture().get() == backdropPicture, c.bgImage && !c.image);
        auto* title = dynamic_cast<Ostra::Widget_Label*>(shown->mWidgetManager->getWidget(Screen_FullScreenAlert::kTitle));
        if (!c.fullScreen) {
            EXPECT_EQ(title, nullptr);
            EXPECT_NE(shown->mPanel->getBaseSize().X, 2.0f * 1.01f * 480.0f);
            EXPECT_NE(shown->mPanel->getText().find("Hidden"), std::string::npos);
            continue;
        }
        float const height = 1.01f * 480.0f;
        float const width = c.ratio == -1.0f ? 1.01f * 320.0f : c.ratio * height;
        EXPECT_NEAR(shown->mPanel->getBaseSize().X, width, 0.01f);
        EXPECT_NEAR(shown->mPanel->getBaseSize().Y, height, 0.01f);
        EXPECT_NEAR(shown->mPanel->getWorldPosition().X, 160.0f, 0.01f);
        std::string const text = shown->mPanel->getText();
        // Two parts with a blank line between them, wrapped to the panel.
        size_t const first = text.find("First");
        size_t const second = text.find("Second");
        ASSERT_NE(first, std::string::npos) << text;
        ASSERT_NE(second, std::string::npos) << text;
        std::string const between = text.substr(first, second - first);
        EXPECT_GE(std::count(between.begin(), between.end(), '\n'), 2) << text;
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->getText(), "Hidden Depths");
        EXPECT_EQ(title->getFontName(), "outlined");
        EXPECT_EQ(title->getLayer(), shown->mCloseButton->getLayer());
        // The title drops in from above the screen; the close button settles at 0.7 W.
        EXPECT_LT(title->getLocalPosition().Y, shown->mTitlePos.Y);
        run(0.6f);
        EXPECT_NEAR(title->getLocalPosition().Y, 0.07f * 480.0f, 0.01f);
        EXPECT_NEAR(shown->mCloseButton->getLocalPosition().X, 0.7f * 320.0f, 0.01f);
        EXPECT_EQ(shown->mPanel->getTextColor().R, 36);
        EXPECT_EQ(shown->mPanel->getTextColor().B, 31);
        EXPECT_EQ(title->getTextColor().G, 77);
        EXPECT_NEAR(shown->mPanel->getLocalAngle(), 0.0f, 1e-4f);
    }
}

}  // namespace
