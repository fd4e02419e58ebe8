// Toggles, timed buttons, sliders, slide wheels, spinners, scrollable groups
// and scrollable sets made from layout files through the kind registry, and
// what they draw into an offscreen GL context.
#include "Ostra/Graphics/GUI/WidgetHelper.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_ScrollableGroup.h"
#include "Ostra/Graphics/GUI/Widget_ScrollableSet.h"
#include "Ostra/Graphics/GUI/Widget_SlideWheel.h"
#include "Ostra/Graphics/GUI/Widget_Slider.h"
#include "Ostra/Graphics/GUI/Widget_Spinner.h"
#include "Ostra/Graphics/GUI/Widget_TimedButton.h"
#include "Ostra/Graphics/GUI/Widget_Toggle.h"
#include "WidgetLayoutGLTest.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using Ostra::Color;
using Ostra::Rect;
using Ostra::Vector2;

namespace {

const Color kBlack(0, 0, 0, 255);
const Color kRed(255, 0, 0, 255);
const Color kGreen(0, 255, 0, 255);
const Color kBlue(0, 0, 255, 255);
const Color kWhite(255, 255, 255, 255);

class ValueKindsLayoutTest : public OstraTest::WidgetLayoutGLTest {
protected:
    void SetUp() override
    {
        OstraTest::WidgetLayoutGLTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        addBlockFont();
        for (auto const& name : {"red", "green", "blue", "white"}) {
            Color c = std::string(name) == "red" ? kRed
                      : std::string(name) == "green" ? kGreen
                      : std::string(name) == "blue" ? kBlue
                                                     : kWhite;
            mTextures.push_back(solidTexture(name, c));
        }
        Ostra::ScreenCoord::sRealScreenConvert = Vector2(2, 2);
    }

    void TearDown() override
    {
        mTextures.clear();
        OstraTest::WidgetLayoutGLTest::TearDown();
    }

    void load(std::string const& body) { loadKinds(body); }

    // Runs `drawing` between a batch's start and flush.
    template <class F>
    void drawWith(F&& drawing)
    {
        Ostra::SpriteBatch batch;
        batch.start();
        drawing(batch);
        batch.flush();
        drawn();
    }

    // Quads collected in `batch` with `texture`.
    static size_t quadsWith(Ostra::SpriteBatch const& batch, Ostra::Texture* texture)
    {
        size_t verts = 0;
        for (auto const& layer : batch.getLayers()) {
            for (auto const* action : layer.second) {
                if (action->textureName == texture->getName()) {
                    verts += action->verts.size();
                }
            }
        }
        return verts / 6;
    }

    // One drawn quad: the middle of its corners, its extent and its UV box.
    struct Quad {
        Vector2 centre, extent, uvMin, uvMax;
    };

    // The quads collected in `batch` with `texture`, in drawing order.
    static std::vector<Quad> quadsOf(Ostra::SpriteBatch const& batch, Ostra::Texture* texture)
    {
        std::vector<Quad> quads;
        for (auto const& layer : batch.getLayers()) {
            for (auto const* action : layer.second) {
                if (action->textureName != texture->getName()) {
                    continue;
                }
                for (size_t q = 0; q + 6 <= action->verts.size(); q += 6) {
                    Vector2 low(1e9f, 1e9f), high(-1e9f, -1e9f), uvLow(1e9f, 1e9f), uvHigh(-1e9f, -1e9f);
                    for (size_t v = q; v < q + 6; ++v) {
                        Vector2 p = action->verts[v].position;
                        Vector2 t = action->verts[v].texCoord;
                        low = Vector2(std::min(low.X, p.X), std::min(low.Y, p.Y));
                        high = Vector2(std::max(high.X, p.X), std::max(high.Y, p.Y));
                        uvLow = Vector2(std::min(uvLow.X, t.X), std::min(uvLow.Y, t.Y));
                        uvHigh = Vector2(std::max(uvHigh.X, t.X), std::max(uvHigh.Y, t.Y));
                    }
                    quads.push_back({(low + high) * 0.5f, high - low, uvLow, uvHigh});
                }
            }
        }
        return quads;
    }

    std::vector<Ostra::SharedPtr<Ostra::Texture>> mTextures;
};

void expectNear(Vector2 got, Vector2 want, char const* what)
{
    EXPECT_NEAR(got.X, want.X, 2e-3) << what;
    EXPECT_NEAR(got.Y, want.Y, 2e-3) << what;
}

TEST_F(ValueKindsLayoutTest, EveryKindIsMadeWithItsAttributes)
{
    std::string log = OstraTest::captureStderr([&] {
        load("  <WidgetPrototype name=\"sw\" type=\"WT_TOGGLE\" texOnName=\"green.png\" texOffName=\"red.png\" "
             "font=\"block\" textColorRGB=\"10 20 30\"/>\n"
             "  <Widget type=\"WT_TOGGLE\" id=\"1\" prototype=\"sw\" pos=\"0.5 0.5\" size=\"0 0 20 20\" "
             "textOn=\"On\" textOff=\"Off\" align=\"LeftRight\" textScale=\"0\" startOn=\"yes\"/>\n"
             "  <Widget type=\"WT_TIMED_BUTTON\" id=\"2\" size=\"0 0 40 40\" texActiveName=\"green.png\" "
             "texInactiveName=\"red.png\" maxTime=\"12.5\"/>\n"
             "  <Widget type=\"WT_SLIDER\" id=\"3\" size=\"0 0 200 20\" texBGName=\"blue.png\" "
             "texHandleName=\"white.png\" texStepName=\"red.png\" texLineName=\"green.png\" minSlideVal=\"0\" "
             "maxSlideVal=\"4\" slideStep=\"1\" handleSize=\"0 0 30 0\" forceHandleAspect=\"3:2\" "
             "stepSizeMM=\"3 4\" handleAngle=\"90\"/>\n"
             "  <Widget type=\"WT_SLIDEWHEEL\" id=\"4\" size=\"0 0 60 160\" texName=\"blue.png\" uv_scale=\"2 3\" "
             "warp_uv=\"false\" paddingL=\"4\" paddingT=\"6\"/>\n"
             "  <Widget type=\"WT_SPINNER\" id=\"5\" size=\"0 0 50 50\" texName=\"white.png\"/>\n"
             "  <Widget type=\"WT_SCROLLABLE_GROUP\" id=\"6\" pos=\"0.5 0.5\" size=\"0 0 40 60\" priority=\"2\"/>\n"
             "  <Widget type=\"WT_SCROLLABLE_SET\" id=\"7\" pos=\"0.5 0.5\" size=\"0 0 100 50\" enabled=\"false\"/>\n");
    });
    EXPECT_EQ(log, "");

    auto* toggle = get<Ostra::Widget_Toggle>(1);
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->getWidgetType(), Ostra::WT_TOGGLE);
    EXPECT_EQ(toggle->getTextureOn()->getFileName(), "/T/green.png");
    EXPECT_EQ(toggle->getUVRectOff(), Rect(0, 0, 1, 1));
    EXPECT_EQ(toggle->mTextOn, "On");
    EXPECT_EQ(toggle->mTextOff, "Off");
    EXPECT_EQ(toggle->mTextLayout, Ostra::Widget_Toggle::TEXT_LEFT_RIGHT);
    EXPECT_EQ(toggle->mTextScale, 1.0f);
    EXPECT_EQ(toggle->mTextColor, Color(10, 20, 30, 255));
    EXPECT_TRUE(toggle->mOn);
    EXPECT_NE(toggle->getFont(), nullptr);

    auto* timed = get<Ostra::Widget_TimedButton>(2);
    ASSERT_NE(timed, nullptr);
    EXPECT_EQ(timed->mFullTime, 12.5f);
    EXPECT_EQ(timed->getInactiveTexture()->getFileName(), "/T/red.png");
    EXPECT_FALSE(timed->isArmed());

    auto* slider = get<Ostra::Widget_Slider>(3);
    ASSERT_NE(slider, nullptr);
    EXPECT_TRUE(slider->mShowSteps);
    EXPECT_EQ(slider->mMaximum, 4.0f);
    EXPECT_EQ(slider->mStep, 1.0f);
    EXPECT_EQ(slider->getStepCount(), 1000);  // the count it was made with; the layout's range leaves it
    EXPECT_EQ(slider->getHandleSize(), Vector2(30, 20));
    EXPECT_EQ(slider->getTravel(), Vector2(170, 20));
    EXPECT_EQ(slider->getStepSize(), Vector2(6, 8));
    EXPECT_NEAR(slider->mHandleAngle, 1.5707964f, 1e-6);

    auto* wheel = get<Ostra::Widget_SlideWheel>(4);
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(wheel->mTextureScale, Vector2(2, 3));
    EXPECT_FALSE(wheel->mWarp);
    EXPECT_EQ(wheel->getPaddingSums(), Vector2(4, 6));
    EXPECT_EQ(wheel->getPaddingCentre(), Vector2(2, 3));
    EXPECT_EQ(wheel->mScrollFactor, 1.0f);

    auto* spinner = get<Ostra::Widget_Spinner>(5);
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(spinner->getTexture()->getFileName(), "/T/white.png");

    auto* list = get<Ostra::Widget_ScrollableGroup>(6);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getBasePosition(), Vector2(32, 32));
    EXPECT_EQ(list->getType(), 2);
    auto* set = get<Ostra::Widget_ScrollableSet>(7);
    ASSERT_NE(set, nullptr);
    EXPECT_FLOAT_EQ(set->getPageWidth(), 70.0f);
    EXPECT_FALSE(set->isEnabled());
}

TEST_F(ValueKindsLayoutTest, SliderRangesThatCannotWorkAreRefused)
{
    std::string log = OstraTest::captureStderr([&] {
        load("  <Widget type=\"WT_SLIDER\" id=\"3\" size=\"0 0 200 20\" minSlideVal=\"5\" maxSlideVal=\"5\"/>\n"
             "  <Widget type=\"WT_SLIDER\" id=\"4\" size=\"0 0 200 20\" slideStep=\"0\" "
             "handleSize=\"0 0 30 0\" forceHandleAspect=\"0\"/>\n"
             "  <Widget type=\"WT_SLIDER\" id=\"5\" size=\"0 0 200 20\" minSlideVal=\"4\" maxSlideVal=\"0\" "
             "slideStep=\"-1\"/>\n");
    });
    EXPECT_NE(log.find("cannot be used"), std::string::npos);
    EXPECT_NE(log.find("forceHandleAspect needs a ratio other than 0"), std::string::npos);
    auto* slider = get<Ostra::Widget_Slider>(3);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->mMinimum, 0.0f);
    EXPECT_EQ(slider->mMaximum, 1.0f);
    EXPECT_EQ(get<Ostra::Widget_Slider>(4)->mStep, 0.001f);
    // A range that runs backwards with a negative step still gives values.
    auto* reversed = get<Ostra::Widget_Slider>(5);
    ASSERT_NE(reversed, nullptr);
    EXPECT_EQ(reversed->mMinimum, 4.0f);
    EXPECT_EQ(reversed->mStep, -1.0f);
    reversed->setValue(1.5f);
    EXPECT_FLOAT_EQ(reversed->getPosition(), 0.75f);
    EXPECT_FLOAT_EQ(reversed->getValue(), 1.0f);
}

TEST_F(ValueKindsLayoutTest, SliderSizesComeFromMillimetresBeforeScreenCoordinates)
{
    // Two screen units per millimetre here.
    std::string log = OstraTest::captureStderr([&] {
        load("  <Widget type=\"WT_SLIDER\" id=\"3\" size=\"0 0 200 20\" handleSizeMM=\"5 4\" "
             "stepSize=\"0 0 9 0\" forceStepAspect=\"3:1\"/>\n"
             "  <Widget type=\"WT_SLIDER\" id=\"4\" size=\"0 0 200 20\" handleSizeMM=\"0 0\" "
             "handleSize=\"0 0 30 12\" stepSizeMM=\"0 0\" stepSize=\"0 0 2 6\"/>\n"
             "  <Widget type=\"WT_SLIDER\" id=\"5\" size=\"0 0 200 20\" handleSizeMM=\"5 4\" "
             "handleSize=\"0 0 30 12\" forceHandleAspect=\"1:1\" stepSizeMM=\"1 2\" stepSize=\"0 0 2 6\"/>\n"
             "  <Widget type=\"WT_SLIDER\" id=\"6\" size=\"0 0 200 20\"/>\n");
    });
    EXPECT_EQ(log, "");
    struct Case {
        int id;
        Vector2 handle, travel, step;
    } const cases[] = {
        {3, Vector2(10, 8), Vector2(190, 20), Vector2(9, 3)},   // millimetres; step height from its ratio
        {4, Vector2(30, 12), Vector2(170, 20), Vector2(2, 6)},  // (0, 0) millimetres: the screen size
        {5, Vector2(10, 8), Vector2(190, 20), Vector2(2, 4)},   // millimetres win, ratio unused
        {6, Vector2(0, 0), Vector2(0, 0), Vector2(1, 1)},       // neither: the slider's own
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.id);
        auto* slider = get<Ostra::Widget_Slider>(c.id);
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->getHandleSize(), c.handle);
        EXPECT_EQ(slider->getTravel(), c.travel);
        EXPECT_EQ(slider->getStepSize(), c.step);
    }
}

TEST_F(ValueKindsLayoutTest, SliderDrawsItsMarkersLineAndHandle)
{
    load("  <Widget type=\"WT_SLIDER\" id=\"3\" pos=\"0.5 0.5\" size=\"0 0 60 10\" texBGName=\"blue.png\" "
         "texHandleName=\"white.png\" texStepName=\"red.png\" texLineName=\"green.png\" maxSlideVal=\"4\" "
         "slideStep=\"1\" handleSize=\"0 0 8 8\" stepSize=\"0 0 2 6\"/>\n");
    auto* slider = get<Ostra::Widget_Slider>(3);
    ASSERT_NE(slider, nullptr);
    // Four intervals, as a linked set of five pages gives it.
    slider->setStepCount(4);
    Ostra::SpriteBatch batch;
    batch.start();
    slider->draw(&batch);
    EXPECT_EQ(quadsWith(batch, slider->mStepTexture.get()), 5u);  // 0 .. 4
    EXPECT_EQ(quadsWith(batch, slider->mLineTexture.get()), 1u);
    EXPECT_EQ(quadsWith(batch, slider->mHandleTexture.get()), 1u);
    batch.flush();
    drawn();
    // Travel 52 (x 6..58): markers at x 6, 19, 32, 45, 58; the handle (value 0)
    // over the first; the line between the markers, 2 high.
    EXPECT_TRUE(near(pixel(19, 30), kRed));
    EXPECT_TRUE(near(pixel(25, 32), kGreen));
    EXPECT_TRUE(near(pixel(25, 29), kBlue));
    EXPECT_TRUE(near(pixel(6, 32), kWhite));
    EXPECT_TRUE(near(pixel(1, 32), kBlack));

    // Disabled, everything is tinted grey.
    slider->setEnabled(false);
    clear(kBlack);
    drawWith([&](Ostra::SpriteBatch& b) { slider->draw(&b); });
    EXPECT_TRUE(near(pixel(25, 29), Color(0, 0, 96, 255)));

    // Missing textures leave out just their part.
    slider->setEnabled(true);
    slider->mHandleTexture = Ostra::SharedPtr<Ostra::Texture>();
    slider->mStepTexture = Ostra::SharedPtr<Ostra::Texture>();
    clear(kBlack);
    drawWith([&](Ostra::SpriteBatch& b) { slider->draw(&b); });
    EXPECT_TRUE(near(pixel(19, 30), kBlue));
    EXPECT_TRUE(near(pixel(19, 32), kGreen));
}

TEST_F(ValueKindsLayoutTest, TimedButtonDrawsItsCountdownSectors)
{
    // 40 wide on (32, 32): the texture covers 12..52, the ring reaches 24 out.
    Ostra::Widget_TimedButton button(2, Vector2(32, 32), Vector2(40, 40));
    button.setActiveTexture(solidTexture("white", kWhite));
    button.setInactiveTexture(solidTexture("red", kRed));
    button.mFullTime = 4.0f;
    button.mTimeLeft = 2.0f;
    Ostra::GraphicsGL::setAlphaBlending(true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    drawWith([&](Ostra::SpriteBatch& b) { button.draw(&b); });
    EXPECT_TRUE(near(pixel(22, 32), kRed));  // disarmed: inactive texture, no sectors
    EXPECT_TRUE(near(pixel(42, 32), kRed));
    EXPECT_TRUE(near(pixel(9, 32), kBlack));

    // Armed with half the time left: the ring shows the remaining half (from
    // the top round the left), the elapsed half (top round the right) is
    // darkened over the texture.
    button.setEnabled(true);
    clear(kBlack);
    drawWith([&](Ostra::SpriteBatch& b) { button.draw(&b); });
    EXPECT_TRUE(near(pixel(22, 32), kWhite));
    EXPECT_TRUE(near(pixel(42, 32), Color(102, 102, 102, 255), 4));
    EXPECT_TRUE(near(pixel(9, 32), Color(63, 56, 18, 255), 4));
    EXPECT_TRUE(near(pixel(55, 32), kBlack));

    // More time left than the full time: the whole ring, nothing darkened;
    // a negative time: no ring, all darkened. Neither reaches outside the circle.
    button.mTimeLeft = 9.0f;
    clear(kBlack);
    drawWith([&](Ostra::SpriteBatch& b) { button.draw(&b); });
    EXPECT_TRUE(near(pixel(42, 32), kWhite));
    EXPECT_TRUE(near(pixel(55, 32), Color(63, 56, 18, 255), 4));
    button.mTimeLeft = -3.0f;
    clear(kBlack);
    drawWith([&](Ostra::SpriteBatch& b) { button.draw(&b); });
    EXPECT_TRUE(near(pixel(22, 32), Color(102, 102, 102, 255), 4));
    EXPECT_TRUE(near(pixel(9, 32), kBlack));
}

TEST_F(ValueKindsLayoutTest, ToggleDrawsItsStateAndBothCaptions)
{
    // 10 x 10 on (32, 32); "A" is a 10 x 20 caption whose glyph box is 8 x 16
    // at (1, 2) from its pen.
    Ostra::Widget_Toggle toggle(1, Vector2(32, 32), Vector2(10, 10));
    toggle.setTextureOn(solidTexture("green", kGreen));
    toggle.setTextureOff(solidTexture("red", kRed));
    toggle.setFont("block");
    toggle.mTextOn = "A";
    toggle.mTextOff = "A";
    toggle.mTextColor = kBlue;
    toggle.mTextLayout = Ostra::Widget_Toggle::TEXT_LEFT_RIGHT;
    drawWith([&](Ostra::SpriteBatch& b) { toggle.draw(&b); });
    EXPECT_TRUE(near(pixel(32, 32), kRed));
    // The on text starts 16 right of the right edge (pen x 53), the off text
    // ends 16 left of the left edge (pen x 1); both pens half a line down.
    EXPECT_TRUE(near(pixel(55, 50), kBlue));
    EXPECT_TRUE(near(pixel(53, 50), kBlack));
    EXPECT_TRUE(near(pixel(9, 50), kBlue));
    EXPECT_TRUE(near(pixel(11, 50), kBlack));

    toggle.mOn = true;
    toggle.mTextLayout = 7;  // no captions
    clear(kBlack);
    drawWith([&](Ostra::SpriteBatch& b) { toggle.draw(&b); });
    EXPECT_TRUE(near(pixel(32, 32), kGreen));
    EXPECT_TRUE(near(pixel(55, 50), kBlack));

    // Stacked: both right of the toggle; the on pen at the top edge (37.1, 27),
    // the off text ending on the bottom edge (pen y 17): glyphs y 29..45 and 19..35.
    toggle.mTextLayout = Ostra::Widget_Toggle::TEXT_STACKED;
    clear(kBlack);
    drawWith([&](Ostra::SpriteBatch& b) { toggle.draw(&b); });
    EXPECT_TRUE(near(pixel(40, 44), kBlue));
    EXPECT_TRUE(near(pixel(40, 20), kBlue));
    EXPECT_TRUE(near(pixel(40, 47), kBlack));
    EXPECT_TRUE(near(pixel(36, 40), kBlack));
    // Without one texture, only the captions.
    toggle.setTextureOff(Ostra::SharedPtr<Ostra::Texture>());
    EXPECT_EQ(toggle.getUVRectOff(), Rect(0, 0, 1, 1));
}

TEST_F(ValueKindsLayoutTest, SpinnerAndWheelDrawing)
{
    Ostra::Widget_Spinner spinner(5, Vector2(32, 32), Vector2(40, 40));
    drawWith([&](Ostra::SpriteBatch& b) { spinner.draw(&b); });  // no texture: nothing at all
    EXPECT_TRUE(near(pixel(32, 32), kBlack));
    spinner.setTexture(solidTexture("white", kWhite));
    drawWith([&](Ostra::SpriteBatch& b) { spinner.draw(&b); });
    EXPECT_TRUE(near(pixel(32, 32), kWhite));
    // Held, the highlight disc is drawn at once, before the knob leaves the
    // batch: the opaque knob covers it.
    Ostra::FingerInfo finger;
    finger.position = Vector2(40, 32);
    finger.previousPosition = finger.position;
    ASSERT_TRUE(spinner.acceptNewFingerDown(0, &finger));
    Ostra::GraphicsGL::setAlphaBlending(true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    clear(kBlack);
    drawWith([&](Ostra::SpriteBatch& b) {
        spinner.draw(&b);
        drawn();
        EXPECT_TRUE(near(pixel(32, 32), Color(63, 57, 19, 255), 4));  // the disc alone so far
    });
    EXPECT_TRUE(near(pixel(32, 32), kWhite));

    // A warped wheel draws 16 bands over its height inside the paddings,
    // thin at the edges; a flat one a single quad scrolled by its position.
    Ostra::Widget_SlideWheel wheel(4, Vector2(32, 32), Vector2(20, 48));
    wheel.mTexture = solidTexture("blue", kBlue);
    wheel.mPosition = 0.25f;
    Ostra::SpriteBatch batch;
    batch.start();
    wheel.draw(&batch);
    ASSERT_EQ(quadsWith(batch, wheel.mTexture.get()), 16u);
    auto const& verts = batch.getLayers().begin()->second.front()->verts;
    float top = 1e9f;
    float bottom = -1e9f;
    for (auto const& v : verts) {
        top = std::min(top, v.position.Y);
        bottom = std::max(bottom, v.position.Y);
    }
    EXPECT_NEAR(top, 8.0f, 1e-3);
    EXPECT_NEAR(bottom, 56.0f, 1e-3);
    EXPECT_LT(verts[0].position.Y - verts[3].position.Y, 1.0f);  // first band under 1 unit high
    batch.flush();
    drawn();
    EXPECT_TRUE(near(pixel(32, 32), kBlue));

    wheel.mWarp = false;
    wheel.setPadding(2, 2, 4, 0);
    batch.start();
    wheel.draw(&batch);
    auto const& flat = batch.getLayers().begin()->second.front()->verts;
    ASSERT_EQ(flat.size(), 6u);
    EXPECT_EQ(flat[3].texCoord, Vector2(0, 0.25f));  // upper left of the UV rectangle
    EXPECT_EQ(flat[3].position, Vector2(32 - 8, 32 + 2 - 22));
    batch.flush();
}

TEST_F(ValueKindsLayoutTest, WarpedWheelBandsWrapTheDrumAndTurnWithTheWidget)
{
    // 40 x 160 at (100, 120), paddings 2, 6, 8, 0: centre (98, 124), bands
    // 32 wide over a height of 160 - 4; the texture shows 2 high and has
    // scrolled by 3 x 0.5.
    Ostra::Widget_SlideWheel wheel(4, Vector2(100, 120), Vector2(40, 160));
    wheel.mTexture = solidTexture("wheel", kBlue);
    wheel.mTextureScale = Vector2(1, 2);
    wheel.mPosition = 3.0f;
    wheel.mScrollFactor = 0.5f;
    wheel.setPadding(2, 6, 8, 0);
    const float pi = 3.14159265f;
    auto edge = [&](int g) { return 156.0f * (1.0f - std::cos(g * pi / 16)) / 2; };
    struct Case {
        Ostra::WidgetOrientation orientation;
        float angle;  // radians
    } const cases[] = {{Ostra::WO_PORTRAIT_UP, 0.0f}, {Ostra::WO_LANDSCAPE_UP, pi / 2}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.angle);
        wheel.setOrientation(c.orientation);
        Ostra::SpriteBatch batch;
        batch.start();
        wheel.draw(&batch);
        std::vector<Quad> bands = quadsOf(batch, wheel.mTexture.get());
        batch.flush();
        ASSERT_EQ(bands.size(), 16u);
        for (int g = 1; g <= 16; ++g) {
            SCOPED_TRACE(g);
            Quad const& band = bands[g - 1];
            float along = 80.0f - (edge(g - 1) + edge(g)) / 2;  // the band's middle below the centre
            Vector2 turned(-along * std::sin(c.angle), along * std::cos(c.angle));
            expectNear(band.centre, Vector2(98, 124) + turned, "centre");
            Vector2 size(32, edge(g) - edge(g - 1));
            expectNear(band.extent, c.angle == 0.0f ? size : Vector2(size.Y, size.X), "size");
            float top = -(g - 1) / 16.0f * 2.0f - 1.5f;
            expectNear(band.uvMin, Vector2(0, top), "uv");
            expectNear(band.uvMax, Vector2(1, top + 2.0f / 16.0f), "uv end");
        }
    }
}

TEST_F(ValueKindsLayoutTest, HandleAndKnobTakeTheDrawOffsetAndTheirOwnTurn)
{
    // Slider 200 x 20 at (100, 100), handle 20 x 10 turned a quarter, value
    // 2.5 of 10 (quantised to 2), 4 step intervals, drawn offset by (5, 7):
    // the handle and the track move with the offset, the markers and their
    // line stay on the travel (x 10 .. 190).
    Ostra::Widget_Slider slider(3, Vector2(100, 100), Vector2(200, 20));
    slider.mBackgroundTexture = solidTexture("track", kBlue);
    slider.mHandleTexture = solidTexture("handle", kWhite);
    slider.mStepTexture = solidTexture("step", kRed);
    slider.mLineTexture = solidTexture("line", kGreen);
    slider.mShowSteps = true;
    slider.mMaximum = 10.0f;
    slider.mStep = 1.0f;
    slider.mHandleAngle = 1.5707964f;
    slider.setHandleSize(Vector2(20, 10));
    slider.setStepSize(Vector2(4, 6));
    slider.setStepCount(4);
    slider.setValue(2.5f);
    slider.setDrawOffset(Vector2(5, 7));

    Ostra::Widget_Spinner spinner(5, Vector2(30, 30), Vector2(40, 20));
    spinner.setTexture(solidTexture("knob", kWhite));
    spinner.setDrawOffset(Vector2(-3, 4));
    spinner.mAngle = 90.0f;

    Ostra::SpriteBatch batch;
    batch.start();
    slider.draw(&batch);
    std::vector<Quad> track = quadsOf(batch, slider.mBackgroundTexture.get());
    std::vector<Quad> handle = quadsOf(batch, slider.mHandleTexture.get());
    std::vector<Quad> steps = quadsOf(batch, slider.mStepTexture.get());
    std::vector<Quad> line = quadsOf(batch, slider.mLineTexture.get());
    batch.flush();
    ASSERT_EQ(track.size(), 1u);
    expectNear(track[0].centre, Vector2(105, 107), "track");
    expectNear(track[0].extent, Vector2(200, 20), "track size");
    ASSERT_EQ(handle.size(), 1u);
    expectNear(handle[0].centre, Vector2(100 - 90 + 36 + 5, 107), "handle");
    expectNear(handle[0].extent, Vector2(10, 20), "handle turned");
    ASSERT_EQ(steps.size(), 5u);
    for (int i = 0; i <= 4; ++i) {
        expectNear(steps[i].centre, Vector2(10 + 45 * i, 100), "marker");
        expectNear(steps[i].extent, Vector2(4, 6), "marker size");
    }
    ASSERT_EQ(line.size(), 1u);
    expectNear(line[0].centre, Vector2(100, 100), "line");
    expectNear(line[0].extent, Vector2(180, 2), "line size");

    batch.start();
    spinner.draw(&batch);
    std::vector<Quad> knob = quadsOf(batch, spinner.getTexture().get());
    batch.flush();
    ASSERT_EQ(knob.size(), 1u);
    expectNear(knob[0].centre, Vector2(27, 34), "knob");
    expectNear(knob[0].extent, Vector2(20, 40), "knob turned by its angle");
}

}  // namespace
