// The earlier game's fonts follow the language in place: a label that holds
// the "normal" font keeps a live font across a change of face and draws with
// the new one, and the download notice is laid out anew with its question
// label in the current language.
#include "earlier_game/progress/KesselGameSettings.h"
#include "earlier_game/screens/KesselNotifications.h"

#include "../Ostra/Graphics/GLTestFixture.h"

#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Text/TextManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Ostra::Color;
using Ostra::Vector2;

namespace {

// A font whose letters are solid 8 x 16 boxes of its white page, under `face`.
std::string boxFont(std::string const& face)
{
    std::string xml = "<?xml version=\"1.0\"?>\n<font>\n  <info face=\"" + face + "\" size=\"20\"/>\n"
                      "  <common lineHeight=\"20\" base=\"16\" scaleW=\"64\" scaleH=\"64\" pages=\"1\"/>\n"
                      "  <pages><page id=\"0\" file=\"box_0.png\"/></pages>\n  <chars>\n";
    for (char c = ' '; c <= 'z'; ++c) {
        xml += "    <char id=\"" + std::to_string(int(c)) +
               "\" x=\"0\" y=\"0\" width=\"8\" height=\"16\" xoffset=\"1\" yoffset=\"2\" xadvance=\"10\" page=\"0\"/>\n";
    }
    return xml + "  </chars>\n</font>\n";
}

class KesselGameFontsTest : public OstraTest::GLDrawingTest {
protected:
    void SetUp() override
    {
        GLDrawingTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        Ostra::TextManager::resetForTests();
        // The faces of English and of Russian.
        mDir.write("/Fonts/Bleeker-42.fnt", boxFont("Bleeker"));
        mDir.write("/Fonts/Bleeker-42-outline.fnt", boxFont("Bleeker"));
        mDir.write("/Fonts/DomCasual-42.fnt", boxFont("Dom Casual BT"));
        mDir.write("/Fonts/DomCasual-42-outline.fnt", boxFont("Dom Casual BT"));
        writePng("Fonts/box_0.png", 64, 64, std::vector<Color>(64 * 64, Color::White));
        mDir.write("/Data/Notifications/HD_Assets_notification.xml",
                   "<?xml version=\"1.0\"?><Widgets>"
                   "<Widget type=\"WT_LABEL\" id=\"10\" pos=\"0 0\" size=\"0.9 0.2\"/>"
                   "<Widget type=\"WT_LABEL\" id=\"1\" pos=\"0 0\" size=\"0.8 0.1\" font=\"normal\" text=\"X\"/>"
                   "</Widgets>");
        Ostra::TextManager::mDictionary[Ostra::LANGUAGE_ENGLISH_NTSC]["HD_ASSETS"] = "Sharper pictures?";
        Ostra::TextManager::mDictionary[Ostra::LANGUAGE_RUSSIAN]["HD_ASSETS"] = "Chetche?";
    }

    void TearDown() override
    {
        if (!IsSkipped()) {
            Kessel::NotificationSingleton::getInstancePtr()->clearNotifications();
            Ostra::TextManager::resetForTests();
        }
        GLDrawingTest::TearDown();
    }

    void useLanguage(Ostra::Language language)
    {
        Ostra::TextManager::mCurrentLanguage = language;
        Kessel::GameSettings::reloadGameFonts();
    }

    // Pixels of the screen that are not black.
    int litPixels()
    {
        int lit = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                Color const c = pixel(x, y);
                lit += c.R + c.G + c.B > 60 ? 1 : 0;
            }
        }
        return lit;
    }
};

TEST_F(KesselGameFontsTest, ALabelHoldingTheFontSurvivesAChangeOfFaceAndDraws)
{
    Ostra::FontManager* fonts = Ostra::FontManager::getInstancePtr();
    useLanguage(Ostra::LANGUAGE_ENGLISH_NTSC);
    Ostra::BitmapFont* held = fonts->getFont("normal");
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->mFontName, "Bleeker");

    Ostra::Widget_Label label(1, Vector2(32, 32), Vector2(60, 30));
    label.setFont("normal");
    label.setTextColor(Color::White);
    label.setText("AB");
    ASSERT_EQ(label.getFont(), held);

    useLanguage(Ostra::LANGUAGE_RUSSIAN);
    // The same font object, now of the new face, with the outlined font's additive colour.
    EXPECT_EQ(fonts->getFont("normal"), held);
    EXPECT_EQ(held->mFontName, "Dom Casual BT");
    EXPECT_EQ(held->mWrapMode, 1);
    ASSERT_NE(fonts->getFont("outlined"), nullptr);
    EXPECT_EQ(fonts->getFont("outlined")->mBlendMode, Ostra::VCBM_ADD);
    EXPECT_FALSE(held->mPageTextures.empty());

    clear(Color::Black);
    Ostra::SpriteBatch batch;
    batch.start();
    label.draw(&batch);
    batch.flush();
    drawn();
    EXPECT_GT(litPixels(), 100) << "the label's two letters";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(KesselGameFontsTest, TheDownloadNoticeIsLaidOutAgainInTheCurrentLanguage)
{
    auto* notice = new Kessel::HDAssetsNotification();
    ASSERT_TRUE(Kessel::NotificationSingleton::getInstancePtr()->addNotification("hd_assets", notice));
    for (Ostra::Language language : {Ostra::LANGUAGE_ENGLISH_NTSC, Ostra::LANGUAGE_RUSSIAN,
                                     Ostra::LANGUAGE_RUSSIAN}) {
        SCOPED_TRACE(language);
        // Also when the face stays: the notice is rebuilt on every reload.
        useLanguage(language);
        ASSERT_NE(notice->mLabel, nullptr);
        EXPECT_EQ(notice->mLabel, notice->mWidgets.getWidget(1));
        EXPECT_EQ(notice->mLabel->getText(), Ostra::TextManager::getString("HD_ASSETS"));
        EXPECT_EQ(notice->mLabel->getFont(), Ostra::FontManager::getInstancePtr()->getFont("normal"));
    }
}

}  // namespace
