// Label text fitting and alignment with a font of known metrics.
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "WidgetKindsTestSupport.h"

#include <string>

using Ostra::Vector2;
using Ostra::Widget_Label;

namespace {

class LabelTest : public OstraTest::WidgetKindsTest {
protected:
    void SetUp() override
    {
        OstraTest::WidgetKindsTest::SetUp();
        loadBlockFont();
    }

    // A 200 x 50 label at (100, 100) with the block font ("AB" measures 20 x 20).
    Widget_Label* makeLabel(std::string const& text)
    {
        mLabel.reset(new Widget_Label(1, Vector2(100, 100), Vector2(200, 50)));
        mLabel->setFontPtr(&mFont);
        mLabel->setText(text);
        return mLabel.get();
    }

    // Where the text is anchored on screen.
    Vector2 anchor() { return mLabel->getWorldPosition() - mLabel->getTextOffset(); }

    std::unique_ptr<Widget_Label> mLabel;
};

TEST_F(LabelTest, AlignmentPlacesTheTextInsideThePaddings)
{
    struct Case {
        Widget_Label::VAlign v;
        Widget_Label::HAlign h;
        Vector2 padding[2];  // (left, right), (top, bottom) as fractions
        Vector2 expected;
    };
    // y grows downward; the anchor is the top of the text, and its x is the
    // left edge, the right edge or the centre by the justification.
    const Case cases[] = {
        {Widget_Label::VA_TOP, Widget_Label::HA_CENTER, {Vector2(0, 0), Vector2(0, 0)}, Vector2(100, 75)},
        {Widget_Label::VA_CENTER, Widget_Label::HA_CENTER, {Vector2(0, 0), Vector2(0, 0)}, Vector2(100, 90)},
        {Widget_Label::VA_BOTTOM, Widget_Label::HA_CENTER, {Vector2(0, 0), Vector2(0, 0)}, Vector2(100, 105)},
        {Widget_Label::VA_TOP, Widget_Label::HA_LEFT, {Vector2(0.1f, 0), Vector2(0.2f, 0)}, Vector2(20, 85)},
        {Widget_Label::VA_BOTTOM, Widget_Label::HA_RIGHT, {Vector2(0, 0.05f), Vector2(0, 0.1f)}, Vector2(190, 100)},
        {Widget_Label::VA_CENTER, Widget_Label::HA_CENTER, {Vector2(0.1f, 0.05f), Vector2(0, 0)}, Vector2(105, 90)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "valign " << c.v << " halign " << c.h);
        makeLabel("AB");
        mLabel->setVAlign(c.v);
        mLabel->setHAlign(c.h);
        mLabel->setPadding(c.padding[0].X, c.padding[0].Y, c.padding[1].X, c.padding[1].Y);
        Vector2 at = anchor();
        EXPECT_FLOAT_EQ(at.X, c.expected.X);
        EXPECT_FLOAT_EQ(at.Y, c.expected.Y);
    }

    // Alignments outside the three leave their part of the offset as it was.
    makeLabel("AB");
    mLabel->setPadding(0.1f, 0.0f, 0.0f, 0.0f);
    mLabel->setVAlign(Widget_Label::VA_TOP);
    Vector2 const before = mLabel->getTextOffset();
    mLabel->setHAlign(Widget_Label::HAlign(5));
    EXPECT_EQ(mLabel->getTextOffset(), Vector2(0, before.Y));  // the vertical case starts x from 0
    mLabel->setVAlign(Widget_Label::VAlign(5));
    EXPECT_EQ(mLabel->getTextOffset(), Vector2(0, before.Y));
}

TEST_F(LabelTest, TextShrinksToFitAndStartsAgainFromTheLargestScale)
{
    makeLabel(std::string(40, 'A'));  // 400 x 20 in 200 x 50
    EXPECT_FLOAT_EQ(mLabel->getTextScale(), 0.5f);
    mLabel->setText("A\nA\nA\nA\nA");  // 10 x 100
    EXPECT_FLOAT_EQ(mLabel->getTextScale(), 0.5f);
    mLabel->setText("AB");
    EXPECT_FLOAT_EQ(mLabel->getTextScale(), 1.0f);

    // Paddings take room: 200 - 2 x 60 leaves 80 for a 160-wide text.
    mLabel->setText(std::string(16, 'A'));
    EXPECT_FLOAT_EQ(mLabel->getTextScale(), 1.0f);
    mLabel->setPadding(0.3f, 0.3f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(mLabel->getTextScale(), 0.5f);
    // A smaller label fits it again, from the current scale.
    mLabel->setBaseSize(Vector2(200, 10));
    EXPECT_FLOAT_EQ(mLabel->getTextScale(), 0.5f);
    mLabel->setBaseSize(Vector2(200, 5));
    EXPECT_FLOAT_EQ(mLabel->getTextScale(), 0.25f);

    // The largest scale is where a new text starts.
    makeLabel("AB");
    mLabel->setTextScale(2.0f);
    mLabel->setText("ABC");
    EXPECT_FLOAT_EQ(mLabel->getTextScale(), 2.0f);
}

TEST_F(LabelTest, ATextIsFittedAtTheScaleItDrawsAt)
{
    makeLabel("AB");
    mLabel->setTextScale(2.0f);
    mLabel->setText(std::string(16, 'A'));  // 160 x 20 at scale 1: 320 wide at 2 in a 200-wide label
    EXPECT_FLOAT_EQ(mLabel->getTextScale(), 1.25f);
    mLabel->setText("A\nA");  // 10 x 40 at 1: 80 high at 2 in a 50-high label
    EXPECT_FLOAT_EQ(mLabel->getTextScale(), 1.25f);

    // A small largest scale is never raised: 300 wide at 1, 150 at 0.5, fits.
    mLabel->setTextScale(0.5f);
    mLabel->setText(std::string(30, 'A'));
    EXPECT_FLOAT_EQ(mLabel->getTextScale(), 0.5f);
}

TEST_F(LabelTest, WithoutAFontNothingIsMeasured)
{
    Widget_Label label(1, Vector2(0, 0), Vector2(20, 20));
    label.setFontPtr(nullptr);
    label.setText(std::string(50, 'A'));
    EXPECT_EQ(label.getText(), std::string(50, 'A'));
    EXPECT_EQ(label.getTextSize(), Vector2(0, 0));
    EXPECT_FLOAT_EQ(label.getTextScale(), 1.0f);
}

TEST_F(LabelTest, ConstructorPaddingsAreFractionsOfTheSize)
{
    // The separate form takes the right padding first.
    Widget_Label label(1, Vector2(0, 0), Vector2(200, 50), Ostra::SharedPtr<Ostra::Texture>(), "", "", 0.1f, 0.2f,
                       0.3f, 0.4f, Widget_Label::VA_TOP, Widget_Label::HA_LEFT);
    EXPECT_FLOAT_EQ(label.getPaddingRight(), 20.0f);
    EXPECT_FLOAT_EQ(label.getPaddingLeft(), 40.0f);
    EXPECT_FLOAT_EQ(label.getPaddingTop(), 15.0f);
    EXPECT_FLOAT_EQ(label.getPaddingBottom(), 20.0f);
    EXPECT_EQ(label.getVAlign(), Widget_Label::VA_TOP);
    EXPECT_EQ(label.getHAlign(), Widget_Label::HA_LEFT);
}

}  // namespace
