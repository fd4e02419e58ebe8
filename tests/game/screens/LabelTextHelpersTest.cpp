// The label text helpers: the device factor, wrapping a label into its box,
// one common text scale over a range of widgets, and cloning templates.
#include "game/screens/LabelTextHelpers.h"

#include "../../Ostra/Graphics/GLTestFixture.h"
#include "TestSupport.h"
#include "game/screens/ScreenSettings.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Text/FontManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace Ostra;
using Tarrow::ScreenSettings;

// A font without pages (nothing to upload): 'A' advances 10 units, a blank 5,
// lines are 21 units tall.
char const* const kFont = R"(<font>
  <common lineHeight="21" base="16" scaleW="64" scaleH="64"/>
  <chars>
    <char id="65" x="0" y="0" width="8" height="12" xoffset="1" yoffset="2" xadvance="10"/>
    <char id="32" x="0" y="0" width="0" height="0" xoffset="0" yoffset="0" xadvance="5"/>
  </chars>
</font>)";

// Fixture whose SetUp replaces process-wide state (log severity, screen size, the file, text and
// font managers) and whose TearDown puts back or clears each piece. Each test therefore starts on
// a 320 by 480 screen with exactly one font, "normal", and has to make its own widgets and
// dictionary entries.
class LabelTextTest : public testing::Test {
protected:
    void SetUp() override
    {
        mSeverity = Logger::mMinimalSeverityToLog;
        Logger::mMinimalSeverityToLog = Logger::SV_FATAL;
        mSavedSize = ScreenCoord::sScreenSize;
        ScreenCoord::sScreenSize = Vector2(320, 480);
        FileManager::resetForTests();
        // The temporary folder has to be a base path before the font is added, because
        // "/Fonts/normal.fnt" is looked up through the file manager. It comes after the reset, so
        // the reset cannot undo it.
        FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mDir.path() + "", 1);
        TextManager::resetForTests();
        FontManager::getInstancePtr()->removeAllFonts();
        mDir.write("/Fonts/normal.fnt", kFont);
        FontManager::getInstancePtr()->addFont("normal", "/Fonts/normal.fnt");
        // A fatal failure in SetUp keeps the test body from running, so no test measures text
        // without its font.
        ASSERT_NE(FontManager::getInstancePtr()->getFont("normal"), nullptr);
    }
    void TearDown() override
    {
        // The widgets go first, while the font they point at still exists.
        mManager.reset();
        FontManager::getInstancePtr()->removeAllFonts();
        TextManager::resetForTests();
        FileManager::resetForTests();
        ScreenCoord::sScreenSize = mSavedSize;
        Logger::mMinimalSeverityToLog = mSeverity;
    }

    // Makes a label that already belongs to mManager; the returned pointer is only for looking,
    // and a test must not delete it. The scale is set before the text, so the text arrives at a
    // label that already has its intended scale.
    Widget_Label* label(int id, std::string const& text, float scale, Vector2 size = Vector2(200, 100))
    {
        auto* made = new Widget_Label(id, Vector2(100, 100), size);
        made->setTextScale(scale);
        made->setText(text);
        mManager->addWidget(made, 1);
        return made;
    }

    // Built together with the fixture object, before SetUp runs, so its size is given as numbers
    // and not read from ScreenCoord::sScreenSize.
    std::unique_ptr<WidgetManager> mManager{new WidgetManager(nullptr, Vector2(320, 480))};
    OstraTest::TempDir mDir;
    Vector2 mSavedSize;
    int mSeverity = 0;
};

TEST_F(LabelTextTest, DeviceFactorGrowsFromThreeHundredTwentyToSevenHundredSixtyEight)
{
    // Between 320 and 768 the factor is linear: 432 lies 112 of 448 units along, a quarter, hence
    // 1.25, and 544 lies halfway, hence 1.5. Outside that span it is held at 1 and 2, even for a
    // width of 0.
    const std::pair<float, float> cases[] = {{0, 1}, {320, 1}, {432, 1.25f}, {544, 1.5f}, {768, 2}, {2048, 2}};
    for (auto const& c : cases) {
        EXPECT_NEAR(Tarrow::LabelText::deviceTextFactor(c.first), c.second, 1e-5) << c.first;
    }
}

TEST_F(LabelTextTest, WrappingStartsAtTheDeviceSizeAndFitsTheBox)
{
    struct Case {
        float screenWidth;
        float textSize;
        Vector2 labelSize;
        char const* text;
        float scale;  // expected; 0: below the starting scale
        bool wrapped;
    };
    // The expected scale is the text size times the device factor, so 544 with size 1 gives 1.5.
    // In the 45-unit boxes the padding leaves 36 units: "AA" takes 20 and fits, "AA AA" takes 45
    // and does not, so every word gets its own line. Three lines are 63 units tall and fit into
    // 100; four would be 84 and cannot fit into 30.
    const Case cases[] = {
        {320, 1, Vector2(300, 100), "AA", 1.0f, false},
        {544, 1, Vector2(300, 100), "AA", 1.5f, false},
        {768, 1, Vector2(300, 100), "AA", 2.0f, false},
        {320, 2, Vector2(300, 100), "AA", 2.0f, false},
        {320, 1, Vector2(45, 100), "AA AA AA", 1.0f, true},   // three lines fit in height
        {320, 1, Vector2(45, 30), "AA AA AA AA", 0.0f, true},  // too tall: the scale goes down
    };
    for (Case const& c : cases) {
        // The helper takes no screen width as an argument; it depends on this global, which must
        // be set before the call.
        ScreenCoord::sScreenSize = Vector2(c.screenWidth, 480);
        Widget_Label* target = label(1, c.text, 1.0f, c.labelSize);
        // Padding is a fraction of the label's size: a tenth on each side horizontally, none
        // vertically.
        target->setPadding(0.1f, 0.1f, 0.0f, 0.0f);
        ScreenSettings::wrapTextInLabel(target, c.textSize);
        std::string const context = std::to_string(c.screenWidth) + " " + c.text;
        if (c.scale > 0.0f) {
            EXPECT_FLOAT_EQ(target->getTextScale(), c.scale) << context << ": [" << target->getText() << "]";
        } else {
            // Comparing with the plain text size is enough here, since the one row that shrinks
            // uses a 320-wide screen, where the device factor is 1.
            EXPECT_LT(target->getTextScale(), c.textSize) << context;
        }
        // The helper must store its result as the maximum scale too, not just as the current one.
        EXPECT_EQ(target->getMaxTextScale(), target->getTextScale()) << context;
        // Wrapping works by putting line breaks into the label's own text, so a break in the text
        // is the sign of it.
        EXPECT_EQ(target->getText().find('\n') != std::string::npos, c.wrapped) << context << ": " << target->getText();
        if (c.wrapped) {
            BitmapFont* font = FontManager::getInstancePtr()->getFont("normal");
            // The 0.8 is what the two tenths of padding leave: 36 of 45 units. With one blank of 5
            // units as slack, a line may measure 41 at scale 1.
            float const boxWidth = c.labelSize.X * 0.8f;
            Vector2 const measured = font->measureString(target->getText(), target->getTextScale());
            EXPECT_LE(measured.X, boxWidth + 5.0f * target->getTextScale()) << context;  // a trailing blank may hang over
        }
        // Each round uses id 1 again, so the previous label must be gone before the next is added.
        mManager->clearAndDestroyAllWidgets();
    }

    // Without the font nothing changes.
    ScreenCoord::sScreenSize = Vector2(320, 480);
    Widget_Label* target = label(1, "AA AA AA", 1.0f, Vector2(45, 100));
    // The label is made while the font exists. Then both ways to a font are closed: the manager's
    // list and the label's own pointer.
    FontManager::getInstancePtr()->removeAllFonts();
    target->setFontPtr(nullptr);
    float const before = target->getTextScale();  // the label's own fit
    ScreenSettings::wrapTextInLabel(target, 3.0f);
    EXPECT_EQ(target->getText(), "AA AA AA");
    EXPECT_FLOAT_EQ(target->getTextScale(), before);
    // A null label must be accepted quietly; the check is that the call returns.
    ScreenSettings::wrapTextInLabel(nullptr, 1.0f);
}

TEST_F(LabelTextTest, SmallestScaleGoesToEveryIncludedWidgetOfTheRange)
{
    Widget_Label* small = label(1, "A", 0.8f);
    Widget_Label* large = label(2, "A", 1.0f);
    Widget_Label* empty = label(3, "", 1.0f);
    // Its 0.3 is smaller than every other scale here, so a helper that looked past the end of the
    // range would give itself away by spreading it.
    Widget_Label* outside = label(6, "A", 0.3f);
    auto* button = new Widget_PushButton(4, Vector2(100, 300), Vector2(40, 40));
    button->setText("AAAAAAAA");  // 80 units in a 40-unit button: fitted below 1
    mManager->addWidget(button, 1);
    float const buttonScale = button->getTextScale();
    // The button has to be the smallest in the range, or the later call for both kinds could not
    // be told from the one for labels, which ends at 0.8.
    ASSERT_LT(buttonScale, 0.8f);

    // Reversed range: nothing.
    ScreenSettings::setTextToSmallestScale(mManager.get(), 3, 1, WT_LABEL);
    EXPECT_FLOAT_EQ(large->getTextScale(), 1.0f);
    // Only empty labels in the range: nothing.
    ScreenSettings::setTextToSmallestScale(mManager.get(), 3, 3, WT_LABEL);
    EXPECT_FLOAT_EQ(empty->getTextScale(), 1.0f);
    // Buttons only: the labels stay.
    ScreenSettings::setTextToSmallestScale(mManager.get(), 1, 5, WT_PUSH_BUTTON);
    // Both labels lie inside the range 1 to 5, so it is the type filter alone that protects them.
    EXPECT_FLOAT_EQ(small->getTextScale(), 0.8f);
    EXPECT_FLOAT_EQ(large->getTextScale(), 1.0f);

    // Labels: the empty one too, the one outside the range not; id 5 names nothing.
    ScreenSettings::setTextToSmallestScale(mManager.get(), 1, 5, WT_LABEL);
    // The empty label receives the scale but must not help to choose it. The maximum is lowered
    // along with the scale.
    for (Widget_Label* l : {small, large, empty}) {
        EXPECT_FLOAT_EQ(l->getTextScale(), 0.8f) << l->getName();
        EXPECT_FLOAT_EQ(l->getMaxTextScale(), 0.8f) << l->getName();
    }
    EXPECT_FLOAT_EQ(outside->getTextScale(), 0.3f);
    EXPECT_FLOAT_EQ(button->getTextScale(), buttonScale);

    // Both kinds: the button's fitted caption is the smallest.
    ScreenSettings::setTextToSmallestScale(mManager.get(), 1, 5, -1);
    // A type of -1 means no filter, so labels now take a scale that came from a button.
    EXPECT_FLOAT_EQ(large->getTextScale(), buttonScale);
    EXPECT_FLOAT_EQ(empty->getTextScale(), buttonScale);

    // A row of buttons reads at one size: a short caption takes the long one's scale.
    auto* shortCaption = new Widget_PushButton(5, Vector2(200, 300), Vector2(40, 40));
    shortCaption->setText("A");
    mManager->addWidget(shortCaption, 1);
    // The short caption must start out larger, otherwise the equality below would hold without the
    // helper doing anything.
    ASSERT_GT(shortCaption->getTextScale(), buttonScale);
    ScreenSettings::setTextToSmallestScale(mManager.get(), 4, 5, WT_PUSH_BUTTON);
    EXPECT_FLOAT_EQ(shortCaption->getTextScale(), buttonScale);
    EXPECT_FLOAT_EQ(button->getTextScale(), buttonScale);
    // Labels only: the buttons keep theirs.
    shortCaption->setText("A");
    // Setting the text may fit the caption anew, so the scale is read back instead of being
    // assumed.
    float const refitted = shortCaption->getTextScale();
    ScreenSettings::setTextToSmallestScale(mManager.get(), 1, 5, WT_LABEL);
    EXPECT_FLOAT_EQ(shortCaption->getTextScale(), refitted);
}

TEST_F(LabelTextTest, LabelClonesTakeTheirIdPlaceAndText)
{
    // The entry goes into the shared dictionary under the current language; TearDown resets the
    // text manager.
    TextManager::mDictionary[TextManager::mCurrentLanguage]["GREETING"] = "Hello";
    Widget_Label tmpl(40, Vector2(10, 20), Vector2(100, 30));
    tmpl.setText("A");

    struct Case {
        char const* text;
        bool textRequired;
        bool localize;
        int index;
        char const* expectedText;  // null: no clone
    };
    // An empty text blocks the clone if text is required; otherwise the clone keeps the template's
    // "A". The last two rows differ only in localizing: the same key is either shown as it stands
    // or looked up.
    const Case cases[] = {
        {"", true, false, 0, nullptr},
        {"", false, false, 0, "A"},
        {"GREETING", true, false, 3, "GREETING"},
        {"GREETING", true, true, 3, "Hello"},
    };
    for (Case const& c : cases) {
        // The caller owns the clone, so each round holds it in a unique_ptr.
        std::unique_ptr<Widget_Label> copy(ScreenSettings::copyAndFormatLabel(
            &tmpl, 41, c.index, Vector2(0, 40), c.text, "", c.textRequired, false, c.localize));
        if (!c.expectedText) {
            EXPECT_EQ(copy, nullptr) << c.text;
            continue;
        }
        ASSERT_NE(copy, nullptr) << c.text;
        EXPECT_STREQ(copy->getName(), "41");
        EXPECT_EQ(copy->getWidgetNameAsInt(), 41);
        EXPECT_EQ(copy->getText(), c.expectedText);
        // The offset is multiplied by the index and added to the template's position: index 3 with
        // an offset of 40 gives y = 20 + 120 = 140.
        EXPECT_EQ(copy->getLocalPosition(), Vector2(10, 20 + 40.0f * c.index)) << c.index;
    }
    EXPECT_EQ(tmpl.getLocalPosition(), Vector2(10, 20));
    EXPECT_EQ(tmpl.getText(), "A");

    // A required texture that is not given: no clone.
    EXPECT_EQ(ScreenSettings::copyAndFormatLabel(&tmpl, 42, 0, Vector2(), "A", "", false, true, false), nullptr);
    // Nothing is required in this call, so the null template alone accounts for the null result.
    EXPECT_EQ(ScreenSettings::copyAndFormatLabel(nullptr, 42, 0, Vector2(), "A", "", false, false, false), nullptr);

    // A clone added to a manager lives there; the template stays free.
    Widget_Label* added = ScreenSettings::copyAndFormatLabel(&tmpl, 43, 1, Vector2(5, 0), "B", "", true, false, false);
    ASSERT_NE(added, nullptr);
    // Ownership passes to the manager here, which is why this clone is kept as a raw pointer; a
    // unique_ptr would delete it a second time.
    mManager->addWidget(added, 1);
    EXPECT_EQ(mManager->getWidget(43), added);
    EXPECT_EQ(mManager->getWidget(40), nullptr);
}

TEST_F(LabelTextTest, TemplatesWithChildrenAreNotCloned)
{
    // A clone would share the template's children and delete them with itself.
    Widget_Label tmpl(40, Vector2(10, 20), Vector2(100, 30));
    Widget_Label child(45, Vector2(0, 0), Vector2(10, 10));
    tmpl.addChild(&child);
    // Text is given and no texture is required, so only the child can be the reason for the
    // refusal.
    EXPECT_EQ(ScreenSettings::copyAndFormatLabel(&tmpl, 41, 0, Vector2(), "A", "", true, false, false), nullptr);
    Widget_PushButton button(50, Vector2(10, 20), Vector2(40, 40));
    button.addChild(&child);
    EXPECT_EQ(ScreenSettings::copyAndFormatButton(&button, 51, 0, Vector2(), "A", "", "", true, false), nullptr);
    button.removeChild(&child);
}

TEST_F(LabelTextTest, ButtonClonesTakeTheirIdPlaceAndFittedText)
{
    // Eight letters advance 80 units, twice the button's width, so the looked-up text cannot stay
    // at scale 1.
    TextManager::mDictionary[TextManager::mCurrentLanguage]["PLAY"] = "AAAAAAAA";
    Widget_PushButton tmpl(60, Vector2(50, 50), Vector2(40, 40));
    tmpl.setText("A");

    EXPECT_EQ(ScreenSettings::copyAndFormatButton(&tmpl, 61, 0, Vector2(), "", "", "", true, false), nullptr);

    std::unique_ptr<Widget_PushButton> plain(
        ScreenSettings::copyAndFormatButton(&tmpl, 61, 2, Vector2(30, 0), "", "", "", false, false));
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(plain->getName(), "61");
    EXPECT_EQ(plain->getText(), "A");
    // Index 2 with an offset of 30 moves x from 50 to 110.
    EXPECT_EQ(plain->getLocalPosition(), Vector2(110, 50));

    std::unique_ptr<Widget_PushButton> localized(
        ScreenSettings::copyAndFormatButton(&tmpl, 62, 0, Vector2(30, 0), "PLAY", "", "", true, true));
    ASSERT_NE(localized, nullptr);
    EXPECT_EQ(localized->getText(), "AAAAAAAA");
    EXPECT_LT(localized->getTextScale(), 1.0f);  // fitted to the button
    EXPECT_EQ(tmpl.getText(), "A");
}

// Textures need a GL context.
class LabelTextTextureTest : public OstraTest::GLDrawingTest {};

// The helpers are given bare file names and must find them under /Tarrow/Textures/. Comparing
// pointers, not pixels, shows that a clone shares the texture object already loaded under the full
// path.
TEST_F(LabelTextTextureTest, ClonesTakeTheirTexturesFromTheTextureFolder)
{
    writePng("Tarrow/Textures/tile.png", 2, 2, std::vector<Color>(4, OstraTest::kGreen));
    writePng("Tarrow/Textures/down.png", 2, 2, std::vector<Color>(4, OstraTest::kBlue));
    SharedPtr<Texture> tile = texture("/Tarrow/Textures/tile.png");
    SharedPtr<Texture> down = texture("/Tarrow/Textures/down.png");

    Widget_Label tmpl(40, Vector2(10, 20), Vector2(100, 30));
    std::unique_ptr<Widget_Label> label(
        ScreenSettings::copyAndFormatLabel(&tmpl, 41, 0, Vector2(), "", "tile.png", false, true, false));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getBGTexture().get(), tile.get());
    EXPECT_EQ(tmpl.getBGTexture().get(), nullptr);

    Widget_PushButton button(60, Vector2(50, 50), Vector2(40, 40));
    // The first file name becomes the normal texture and the second the highlighted one; the two
    // files differ, so swapped arguments would fail the checks.
    std::unique_ptr<Widget_PushButton> copy(
        ScreenSettings::copyAndFormatButton(&button, 61, 0, Vector2(), "", "tile.png", "down.png", false, false));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getNormalTexture().get(), tile.get());
    EXPECT_EQ(copy->getHilightTexture().get(), down.get());
    EXPECT_EQ(button.getNormalTexture().get(), nullptr);
}

}  // namespace
