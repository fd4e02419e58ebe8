// The standard notice as the main menu sets it up, over the shipped content,
// showing every achievement's unlock in every language the text table offers:
// the text as handed over, only wrapped, at the size the notice asks for,
// inside the banner, and the banner, all the way through its bouncing way
// in, stays clear of the results popups' titles and buttons, which it lands on
// when a win unlocks an achievement. Drawn there, it must not pass for one
// more of those buttons.
#include "../Ostra/Graphics/GLTestFixture.h"
#include "ShippedLanguages.h"
#include "TestSupport.h"
#include "WidgetBoxes.h"
#include "game/progress/GameSettings.h"
#include "game/screens/Notifications.h"
#include "Ostra/Data/AchievementManager.h"
#include "Ostra/Graphics/GUI/WidgetHelper.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Text/BitmapFont.h"
#include "Ostra/Text/FontManager.h"
#include "Ostra/Text/TextManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using LayoutTest::Box;
using LayoutTest::boxOf;
using Ostra::Vector2;

std::string const kContent = std::string(OSTRA_SOURCE_DIR) + "/Content";
Vector2 const kScreen(320, 480);

// The ids of the seed script's Achievements rows.
std::vector<std::string> achievementIds()
{
    std::string const seed = OstraTest::readWholeFile(kContent + "/Tarrow/Data/tarrow-Lite.sql");
    size_t const start = seed.find("INSERT INTO Achievements");
    size_t const end = seed.find(';', start);
    std::string const rows = start == std::string::npos ? "" : seed.substr(start, end - start);
    std::regex const row(R"(\(\s*'([A-Z0-9_]+)',)");
    std::vector<std::string> ids;
    for (std::sregex_iterator it(rows.begin(), rows.end(), row), stop; it != stop; ++it) {
        ids.push_back((*it)[1]);
    }
    return ids;
}

struct Obstacle {
    char const* layout;
    int id;
};

// What the banner must leave in view on the results popups, where a win lands
// it: the titles (the secret popup's second heading too) and the buttons,
// which it would also keep from the finger while it shows.
std::vector<Obstacle> const kObstacles{
    {"/Tarrow/Data/SN_Popup.xml", 110},        {"/Tarrow/Data/SN_Popup_Bonus.xml", 110},
    {"/Tarrow/Data/SN_Popup_Secret.xml", 110}, {"/Tarrow/Data/SN_Popup_Secret.xml", 101},
    {"/Tarrow/Data/SN_Popup.xml", 300},        {"/Tarrow/Data/SN_Popup.xml", 301},
    {"/Tarrow/Data/SN_Popup.xml", 302},        {"/Tarrow/Data/SN_Popup.xml", 303},
    {"/Tarrow/Data/SN_Popup.xml", 304},        {"/Tarrow/Data/SN_Popup_Bonus.xml", 303},
};

// The text without its blanks and line breaks: what a wrap may not change.
std::string withoutBreaks(std::string text)
{
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\n'; }), text.end());
    return text;
}

class AchievementBannerLayoutTest : public OstraTest::GLDrawingTest {
protected:
    void SetUp() override
    {
        OstraTest::GLDrawingTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(kContent, 2);
        mSavedScreen = Ostra::ScreenCoord::sScreenSize;
        Ostra::ScreenCoord::sScreenSize = kScreen;
        Ostra::TextManager::resetForTests();
    }
    void TearDown() override
    {
        Tarrow::NotificationSingleton::resetForTests();
        Ostra::TextManager::resetForTests();
        Ostra::TextManager::mCurrentLanguage = Ostra::LANGUAGE_ENGLISH_NTSC;
        Ostra::ScreenCoord::sScreenSize = mSavedScreen;
        OstraTest::GLDrawingTest::TearDown();
    }

    void useLanguage(Ostra::Language language)
    {
        Ostra::TextManager::resetForTests();
        std::vector<Ostra::Language> only{language};
        Ostra::TextManager::loadScriptFromTSV("/Tarrow/Script/KS.txt", only);
        Ostra::TextManager::mCurrentLanguage = language;
        Ostra::FontManager::getInstancePtr()->removeAllFonts();
        Tarrow::GameSettings::loadGameFonts(language);
    }

    // The standard notice, registered with the way in the main menu gives it.
    static Tarrow::Notification* registerStandardNotice(Tarrow::NotificationSingleton* overlay)
    {
        auto* notice = new Tarrow::Notification();
        notice->buildUI("/Tarrow/Data/Notifications/Standard_Notification_lite.xml");
        Tarrow::Notification::NotificationTransitionBehavior& in = notice->mInBehavior;
        Ostra::CurveManager* curves = Ostra::CurveManager::getManager();
        char const* const grow = "/Tarrow/Curves/zero_to_one_with_bounce.xml";
        curves->getCurve(&in.xScaleCurve, grow, Ostra::SharedPtr<Ostra::Callback>());
        curves->getCurve(&in.yScaleCurve, grow, Ostra::SharedPtr<Ostra::Callback>());
        curves->getCurve(&in.colorCurve, "/Tarrow/Curves/ease_in_out.xml", Ostra::SharedPtr<Ostra::Callback>());
        in.restPos = Vector2(0.0f, 0.0f);
        in.baseScale = Vector2(1.0f, 1.0f);
        in.bgColor = Ostra::Color::White;
        in.textColor = Ostra::Color::White;
        in.calcTransitionLength();
        notice->mSpeed = 2.0f;
        EXPECT_TRUE(overlay->addNotification("standard", notice));
        return notice;
    }

    // The middle colour of what `draw` puts into `box`, stretched over the
    // whole context: channel by channel the median, which is the fill a
    // player sees and not the text on it.
    template <typename Draw>
    Ostra::Color fillColourOf(Box const& box, Draw draw)
    {
        clear(OstraTest::kBlack);
        Ostra::SpriteBatch::setCameraProjectionMatrix((box.min + box.max) * 0.5f, box.max - box.min);
        Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        Ostra::SpriteBatch batch;
        batch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
        draw(batch);
        batch.flush();
        drawn();
        std::vector<int> channels[3];
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                Ostra::Color const c = pixel(x, y);
                channels[0].push_back(c.R);
                channels[1].push_back(c.G);
                channels[2].push_back(c.B);
            }
        }
        int median[3];
        for (int i = 0; i < 3; ++i) {
            std::nth_element(channels[i].begin(), channels[i].begin() + channels[i].size() / 2, channels[i].end());
            median[i] = channels[i][channels[i].size() / 2];
        }
        return Ostra::Color(median[0], median[1], median[2], 255);
    }

    Vector2 mSavedScreen;
};

TEST_F(AchievementBannerLayoutTest, UnlockTextsFitTheBannerAndTheBannerClearsTheResultsTitlesAndButtons)
{
    std::vector<std::string> const ids = achievementIds();
    ASSERT_GE(ids.size(), 5u);
    std::vector<Ostra::Language> const languages = OstraTest::shippedLanguages();
    ASSERT_GE(languages.size(), 13u);

    std::vector<Box> obstacles;
    for (Obstacle const& obstacle : kObstacles) {
        Ostra::WidgetManager manager(nullptr, kScreen);
        Ostra::WidgetHelper::loadWidgetsXML(obstacle.layout, &manager, Ostra::SharedPtr<Ostra::Callback>());
        Ostra::Widget* widget = manager.getWidget(obstacle.id);
        ASSERT_NE(widget, nullptr) << obstacle.layout << " widget " << obstacle.id;
        obstacles.push_back(boxOf(widget));
    }

    float dt = 1.0f / 60.0f;
    for (Ostra::Language language : languages) {
        useLanguage(language);
        std::string const where = Ostra::TextManager::languageToString(language);
        for (std::string const& id : ids) {
            Tarrow::NotificationSingleton::resetForTests();
            Tarrow::NotificationSingleton* overlay = Tarrow::NotificationSingleton::getInstancePtr();
            Tarrow::Notification* notice = registerStandardNotice(overlay);
            ASSERT_NE(notice->mLabel, nullptr);
            ASSERT_GT(notice->mInBehavior.length, 0.0f) << "the way in's curves did not load";

            // As the achievement manager hands an unlock over.
            std::string const name = Ostra::TextManager::getString(id);
            Ostra::AchievementNotice unlock{
                Ostra::TextManager::getString("ACHIEVEMENT_UNLOCKED_PREFIX") + " " + name, 3.0f};
            std::string const what = where + " \"" + unlock.text + "\"";
            overlay->notifyAchievement(&unlock);
            overlay->update(&dt);
            ASSERT_EQ(overlay->mCurrent, notice) << what;

            Ostra::Widget_Label* label = notice->mLabel;
            Ostra::BitmapFont* font = label->getFont();
            ASSERT_NE(font, nullptr) << what;
            EXPECT_EQ(withoutBreaks(label->getText()), withoutBreaks(unlock.text))
                << what << ": only the wrap may break the text";
            Vector2 const drawn = font->measureString(label->getText(), label->getTextScale());
            Vector2 const room = label->getBaseSize() - Vector2(label->getPaddingLeft() + label->getPaddingRight(),
                                                                label->getPaddingTop() + label->getPaddingBottom());
            // The wrap may leave a line a point or so into the side padding, never past the banner.
            EXPECT_LE(drawn.X, label->getBaseSize().X) << what << ": runs past the banner's sides";
            EXPECT_LE(drawn.Y, room.Y) << what << ": runs past the banner's edges";

            // Through the way in, whose scale bounces past 1, and the hold.
            Box const screen{Vector2(0, 0), kScreen};
            for (int frame = 0; frame < 120 && overlay->mCurrent == notice; ++frame) {
                Box const banner = boxOf(label);
                if (banner.max.X > banner.min.X && banner.max.Y > banner.min.Y) {  // else not grown yet
                    if (notice->mState == Tarrow::Notification::NS_HOLD) {
                        EXPECT_TRUE(screen.contains(banner, 0.0f)) << what << " frame " << frame << ": banner " << banner;
                    }
                    for (size_t i = 0; i < obstacles.size(); ++i) {
                        EXPECT_FALSE(banner.overlaps(obstacles[i]))
                            << what << " frame " << frame << ": banner " << banner << " over " << kObstacles[i].layout
                            << " widget " << kObstacles[i].id << " " << obstacles[i];
                    }
                }
                if (HasFailure()) {
                    return;  // one text at a time is enough to read
                }
                overlay->update(&dt);
            }
        }
    }
}

// The banner lands right under the results' buttons: wearing their picture or
// their colour, it reads as one more button that does nothing when tapped.
TEST_F(AchievementBannerLayoutTest, TheBannerLooksLikeNoneOfTheResultsButtons)
{
    useLanguage(Ostra::LANGUAGE_ENGLISH_NTSC);
    Tarrow::NotificationSingleton* overlay = Tarrow::NotificationSingleton::getInstancePtr();
    Tarrow::Notification* notice = registerStandardNotice(overlay);
    ASSERT_NE(notice->mLabel, nullptr);
    Ostra::AchievementNotice unlock{Ostra::TextManager::getString("ACHIEVEMENT_UNLOCKED_PREFIX") + " " +
                                        Ostra::TextManager::getString("ACH_FIRST_FILE"),
                                    3.0f};
    overlay->notifyAchievement(&unlock);
    float dt = 1.0f / 60.0f;
    for (int frame = 0; frame < 120 && notice->mState != Tarrow::Notification::NS_HOLD; ++frame) {
        overlay->update(&dt);
    }
    ASSERT_EQ(notice->mState, Tarrow::Notification::NS_HOLD);
    Ostra::Texture const* bannerPicture = notice->mLabel->getBGTexture().get();
    ASSERT_NE(bannerPicture, nullptr);
    Ostra::Color const banner = fillColourOf(boxOf(notice->mLabel), [&](Ostra::SpriteBatch& b) { notice->draw(b); });

    int buttons = 0;
    for (Obstacle const& obstacle : kObstacles) {
        Ostra::WidgetManager manager(nullptr, kScreen);
        Ostra::WidgetHelper::loadWidgetsXML(obstacle.layout, &manager, Ostra::SharedPtr<Ostra::Callback>());
        auto* button = dynamic_cast<Ostra::Widget_PushButton*>(manager.getWidget(obstacle.id));
        if (!button) {
            continue;  // a title
        }
        ++buttons;
        std::string const what = std::string(obstacle.layout) + " button " + std::to_string(obstacle.id);
        ASSERT_NE(button->getNormalTexture().get(), nullptr) << what;
        EXPECT_NE(bannerPicture, button->getNormalTexture().get()) << what << " wears the banner's picture";
        Ostra::Color const fill = fillColourOf(boxOf(button), [&](Ostra::SpriteBatch& b) { button->draw(&b); });
        int const apart = std::abs(banner.R - fill.R) + std::abs(banner.G - fill.G) + std::abs(banner.B - fill.B);
        EXPECT_GE(apart, 150) << what << ": the banner's fill (" << int(banner.R) << ", " << int(banner.G) << ", "
                              << int(banner.B) << ") is close to the button's (" << int(fill.R) << ", "
                              << int(fill.G) << ", " << int(fill.B) << ")";
    }
    EXPECT_GE(buttons, 5);
}

}  // namespace
