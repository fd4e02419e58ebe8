// The settings backdrop: menu music unless music plays, the moving lines,
// no interaction, and its three drawing stages (plain, multiplied,
// premultiplied).
#include "game/screens/Screen_SettingsBackground.h"

#include "SettingsPagesFixture.h"
#include "game/world/TC.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"

namespace {

using namespace Ostra;
using Tarrow::Screen_SettingsBackground;

class Screen_SettingsBackgroundTest : public SettingsPagesTest::Fixture {};

TEST_F(Screen_SettingsBackgroundTest, StartsMenuMusicOnlyWhenNonePlays)
{
    SoundManager* sound = SoundManager::getInstancePtr();
    open({Tarrow::ST_SETTINGS_BACKGROUND});
    EXPECT_TRUE(sound->isMusicPlaying());
    EXPECT_EQ(sound->getCurrentMusicGroup(), 1);

    restartStack();
    sound->stopMusic();
    sound->playMusicFromGroup(2, false);
    open({Tarrow::ST_SETTINGS_BACKGROUND});
    EXPECT_EQ(sound->getCurrentMusicGroup(), 2);
}

TEST_F(Screen_SettingsBackgroundTest, LinesScrollAndNothingElseReacts)
{
    open({Tarrow::ST_SETTINGS_BACKGROUND});
    auto* screen = top<Screen_SettingsBackground>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->mLayoutLoaded);
    auto* lines = dynamic_cast<Widget_Label*>(screen->mWidgetManager->getWidget(10));
    ASSERT_NE(lines, nullptr);
    Vector2 const before(lines->getUVRect().upperLeft.X, lines->getUVRect().upperLeft.Y);
    frame();
    frame();
    EXPECT_NEAR(lines->getUVRect().upperLeft.X - before.X, 2 * TC::LINES_TILE_SPEED.X, 1e-6);
    EXPECT_NEAR(lines->getUVRect().upperLeft.Y - before.Y, 2 * TC::LINES_TILE_SPEED.Y, 1e-6);

    Widget::WidgetActionRet ret{};
    screen->handleEvent(10, ret, lines);
    screen->backKeyPressed();
    settle();
    EXPECT_TRUE(screen->mIsLeaving);
    EXPECT_EQ(names(), std::vector<unsigned>{Tarrow::ST_SETTINGS_BACKGROUND});
    EXPECT_TRUE(rec.transitions.empty());
}

TEST_F(Screen_SettingsBackgroundTest, MiddleLayerDarkensWhatLiesBelow)
{
    // A backdrop of plain quads over the 64-pixel view: red everywhere on
    // layer 0, grey over the left half on layer 1, blue over the bottom
    // right quarter on layer 2.
    Ostra::ScreenCoord::sScreenSize = Vector2(64, 64);
    mDir.write("/Tarrow/Data/SN_SettingsBackground.xml", R"(<Widgets>
  <Widget type="WT_LABEL" id="1" pos="0 0 32 32" size="0 0 64 64" textNT="" bgBlendColorRGBA="200 0 0 255" layer="0"/>
  <Widget type="WT_LABEL" id="2" pos="0 0 16 32" size="0 0 32 64" textNT="" bgBlendColorRGBA="128 128 128 255" layer="1"/>
  <Widget type="WT_LABEL" id="3" pos="0 0 48 48" size="0 0 32 32" textNT="" bgBlendColorRGBA="0 0 255 255" layer="2"/>
</Widgets>)");
    open({Tarrow::ST_SETTINGS_BACKGROUND});
    auto* screen = top<Screen_SettingsBackground>();
    ASSERT_TRUE(screen && screen->mLayoutLoaded);

    screen->draw(0);
    drawn();
    EXPECT_TRUE(near(pixel(48, 8), OstraTest::kBlack));

    GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ZERO);
    screen->draw(1);
    drawn();
    EXPECT_TRUE(near(pixel(48, 8), Color(200, 0, 0, 255)));    // layer 0 alone
    EXPECT_TRUE(near(pixel(8, 8), Color(100, 0, 0, 255)));     // multiplied by the grey
    EXPECT_TRUE(near(pixel(56, 56), Color(0, 0, 255, 255)));   // on top
    EXPECT_TRUE(near(pixel(8, 56), Color(100, 0, 0, 255)));

    // The last pass's blending stays set for what is drawn next.
    EXPECT_EQ(GraphicsGL::getState()->blendSrc, GLenum(GL_ONE));
    EXPECT_EQ(GraphicsGL::getState()->blendDst, GLenum(GL_ONE_MINUS_SRC_ALPHA));
}

}  // namespace
