// What push buttons and labels put on screen, read back from an offscreen GL
// context, and their texture rectangles.
#include "Ostra/Graphics/GUI/WidgetHelper.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_Group.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "WidgetLayoutGLTest.h"

using Ostra::Color;
using Ostra::Rect;
using Ostra::Vector2;

namespace {

// Fixture for drawing tests: a widget is drawn through a SpriteBatch and single pixels are then
// compared. The block font has glyphs of known size, so the pixels a caption covers can be worked
// out by hand.
class WidgetKindsDrawTest : public OstraTest::WidgetLayoutGLTest {
protected:
    void SetUp() override
    {
        OstraTest::WidgetLayoutGLTest::SetUp();
        // A skip in the base SetUp leaves only that function, so it must be checked here before
        // the font is added.
        if (IsSkipped()) {
            return;
        }
        addBlockFont();
    }

    // Puts one widget on screen in a batch of its own. The sprites are collected first and reach
    // the target at flush, so pixels can be read only after this returns. Earlier drawings are not
    // wiped.
    void draw(Ostra::Widget& widget)
    {
        Ostra::SpriteBatch batch;
        batch.start();
        widget.draw(&batch);
        batch.flush();
        drawn();
    }
};

TEST_F(WidgetKindsDrawTest, PushButtonDrawsItsStateAndCaption)
{
    // A 40 x 20 button centred on (32, 32): x 12..52, y 22..42.
    Ostra::Widget_PushButton button(1, Vector2(32, 32), Vector2(40, 20), solidTexture("red", Color(255, 0, 0, 255)),
                                    false);
    button.setHilightTexture(solidTexture("green", Color(0, 255, 0, 255)));
    draw(button);
    EXPECT_TRUE(near(pixel(14, 32), Color(255, 0, 0, 255)));
    // x = 10 lies just left of the button's edge at 12, so the black background must still show.
    EXPECT_TRUE(near(pixel(10, 32), Color(0, 0, 0, 255)));

    button.acceptNewFingerDown(0, nullptr);
    draw(button);
    // The green texture is multiplied by a half grey, which brings 255 down to 127. Red would mean
    // that the normal texture was still in use.
    EXPECT_TRUE(near(pixel(14, 32), Color(0, 127, 0, 255)));  // highlight texture, highlight grey

    // Ends the press first, so that the next drawing shows the disabled state alone.
    button.reset();
    button.setEnabled(false);
    draw(button);
    EXPECT_TRUE(near(pixel(14, 32), Color(127, 0, 0, 255)));  // disabled grey

    // The caption "A" (10 x 20, glyph 8 x 16 at (1, 2)) centred on the button:
    // its box is x 28..36, y 24..40.
    button.setEnabled(true);
    button.setFont("block");
    button.setTextColor(Color(0, 0, 255, 255));
    button.setText("A");
    draw(button);
    EXPECT_TRUE(near(pixel(32, 32), Color(0, 0, 255, 255)));
    // x = 26 is inside the button but left of the glyph, which starts at 28, so the button's own
    // red shows there.
    EXPECT_TRUE(near(pixel(26, 32), Color(255, 0, 0, 255)));

    // Without a normal texture nothing at all is drawn.
    button.setNormalTexture(Ostra::SharedPtr<Ostra::Texture>());
    // The last drawing is still on the target and would hide the fact that nothing new was drawn.
    clear(Color(0, 0, 0, 255));
    draw(button);
    EXPECT_TRUE(near(pixel(32, 32), Color(0, 0, 0, 255)));
}

// The constructor gives the button a font without recording a name, and reloadFont looks the font
// up by name. The setFont call at the end shows that the font itself is still registered, so only
// the button's link to it was lost.
TEST_F(WidgetKindsDrawTest, ConstructedFontHasNoNameSoReloadingDropsIt)
{
    Ostra::FontManager::getInstancePtr()->addFont("normal", "/Fonts/block.xml");
    Ostra::Widget_PushButton button(1, Vector2(32, 32), Vector2(40, 20));
    EXPECT_NE(button.getFont(), nullptr);
    EXPECT_EQ(button.getFontName(), "");
    button.reloadFont();
    EXPECT_EQ(button.getFont(), nullptr);
    button.setFont("normal");
    EXPECT_NE(button.getFont(), nullptr);
}

TEST_F(WidgetKindsDrawTest, LabelTilesScrollAndLayers)
{
    Ostra::Widget_Label label(1, Vector2(32, 32), Vector2(40, 20), solidTexture("blue", Color(0, 0, 255, 255)));
    EXPECT_EQ(label.getUVRect(), Rect(0, 0, 1, 1));
    label.setTile(Vector2(3, 1));
    EXPECT_EQ(label.getUVRect(), Rect(0, 0, 3, 1));
    label.setTileAnimation(Vector2(0.25f, 0));
    Ostra::Widget::WidgetActionRet ret;
    // The scroll step is added per call and not scaled by the time passed: two updates give 2 x
    // 0.25 = 0.5, where scaling by 0.1 seconds each would give 0.05.
    EXPECT_FALSE(label.update(0.1f, ret));
    EXPECT_FALSE(label.update(0.1f, ret));
    EXPECT_EQ(label.getUVRect().upperLeft, Vector2(0.5f, 0));
    // Each tile as wide as high: 40 / 2 wide tiles, so 20 x 1 / 20 rows.
    label.setTile(Vector2(2, 1), 1.0f);
    EXPECT_EQ(label.getTile(), Vector2(2, 1));
    draw(label);
    EXPECT_TRUE(near(pixel(32, 32), Color(0, 0, 255, 255)));

    // Text sits on the label's layer over a white background without texture,
    // one layer up over anything else.
    struct Case {
        bool textured;
        Color background;
        // The layers expected to hold sprites after drawing, in ascending order.
        std::vector<int> layers;
    };
    const Case cases[] = {
        {false, Color::White, {1}},
        {false, Color(10, 10, 10, 255), {1, 2}},
        {true, Color::White, {1, 2}},
    };
    for (Case const& c : cases) {
        Ostra::Widget_Label text(2, Vector2(32, 32), Vector2(60, 30),
                                 c.textured ? solidTexture("grey", Color(90, 90, 90, 255))
                                            : Ostra::SharedPtr<Ostra::Texture>());
        text.setBGColor(c.background);
        text.setFont("block");
        text.setText("AB");
        // The batch is handled here and not through draw(), because its layers have to be looked
        // at before they are flushed.
        Ostra::SpriteBatch batch;
        batch.start();
        text.draw(&batch);
        std::vector<int> layers;
        for (auto const& entry : batch.getLayers()) {
            // A layer may have an entry with no sprites in it, and such a layer does not count as
            // drawn on.
            if (!entry.second.empty()) {
                layers.push_back(entry.first);
            }
        }
        batch.flush();
        EXPECT_EQ(layers, c.layers);
    }
}

// A group's colour reaches a label's background only if the label has a texture. The texture is
// plain white, so the pixel drawn must equal the tint exactly.
TEST_F(WidgetKindsDrawTest, GroupTintsTexturedLabelBackgrounds)
{
    Ostra::WidgetManager manager(nullptr, Vector2(kSize, kSize));
    auto* group = new Ostra::Widget_Group(1, Vector2(32, 32), Vector2(64, 64));
    auto* label = new Ostra::Widget_Label(2, Vector2(32, 32), Vector2(40, 20), solidTexture("white", Color::White));
    manager.addWidget(group, 0);
    manager.addWidget(label, 0);
    group->addWidget(label);
    group->setColor(Color(0, 200, 0, 255));
    EXPECT_EQ(label->getBGColor(), Color(0, 200, 0, 255));
    Ostra::SpriteBatch batch;
    batch.start();
    // Draws through the manager, so the tint is checked along the path that whole screens take.
    manager.drawAll(batch);
    batch.flush();
    drawn();
    EXPECT_TRUE(near(pixel(32, 32), Color(0, 200, 0, 255)));
}

}  // namespace

namespace {

// The committed sample layout: its chain, prototypes and geometry hold together.
TEST_F(WidgetKindsDrawTest, SampleTestScreenLayoutLoads)
{
    Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(std::string(OSTRA_SOURCE_DIR) + "/Content", 2);
    Ostra::FontManager::getInstancePtr()->mFontTexturePath = "/Tarrow/Fonts/";
    Ostra::FontManager::getInstancePtr()->addFont("normal", "/Tarrow/Fonts/normal.xml");
    // Relative coordinates are resolved against this static size, so it has to match the manager's
    // size before the layout is loaded.
    Ostra::ScreenCoord::sScreenSize = Vector2(320, 480);
    Ostra::WidgetManager manager(nullptr, Vector2(320, 480));
    std::string log = OstraTest::captureStderr([&] {
        // No callback is passed; the result is judged by the log and by the widgets themselves.
        Ostra::WidgetHelper::loadWidgetsXML("/Tarrow/Data/SN_Test.xml", &manager, Ostra::SharedPtr<Ostra::Callback>());
    });
    EXPECT_EQ(log, "");
    for (int id : {1, 2, 3, 8, 9, 10, 11, 12, 13}) {
        EXPECT_NE(manager.getWidget(id), nullptr) << id;
    }
    auto* title = dynamic_cast<Ostra::Widget_Label*>(manager.getWidget(2));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->getText(), "Widget test");
    // The buttons stack 12 points apart and share the prototype's look.
    auto* play = dynamic_cast<Ostra::Widget_PushButton*>(manager.getWidget(10));
    auto* options = dynamic_cast<Ostra::Widget_PushButton*>(manager.getWidget(11));
    ASSERT_NE(play, nullptr);
    ASSERT_NE(options, nullptr);
    // Positions are centres, so for two buttons of equal height the distance between them is one
    // full height plus the gap of 12.
    EXPECT_FLOAT_EQ(options->getLocalPosition().Y - play->getLocalPosition().Y, play->getSize().Y + 12.0f);
    EXPECT_TRUE(play->getNormalTexture()->isLoaded());
    EXPECT_NE(play->getFont(), nullptr);
    EXPECT_LE(play->getTextScale(), 1.0f);
    EXPECT_TRUE(dynamic_cast<Ostra::Widget_PushButton*>(manager.getWidget(13))->getReactOnDown());
    // The screen size is static and outlives this test, so it is set back to the square target
    // size.
    Ostra::ScreenCoord::sScreenSize = Vector2(kSize, kSize);
}

}  // namespace
