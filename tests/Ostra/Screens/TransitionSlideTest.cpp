// The slide transition in an offscreen GL context of 64 x 64 points: its
// timeline, its positions by direction, and what it puts on the screen while
// the screen manager swaps two screens behind it.
#include "../Graphics/GLTestFixture.h"

#include "Ostra/Graphics/RenderTarget.h"
#include "Ostra/Screens/GameScreen.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Screens/TransitionLoader.h"
#include "Ostra/Screens/Transition_Slide.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Ostra;
using namespace OstraTest;

const Color kYellow(255, 255, 0, 255);
const Color kMagenta(255, 0, 255, 255);
const Color kCyan(0, 255, 255, 255);
const Color kGrey(136, 136, 136, 255);  // exact in 4 bits a channel, like the others

// A screen of four coloured quadrants (top left, top right, bottom left,
// bottom right): name 1 red, green, blue, white; name 2 yellow, magenta, cyan, grey.
class QuadrantScreen : public GameScreen {
public:
    explicit QuadrantScreen(unsigned name) : GameScreen(name) {}
    void enter() override {}
    void exit() override {}
    void update(float, bool) override {}
    void draw(int) override
    {
        ++sDraws;
        static const Color kColours[2][4] = {{kRed, kGreen, kBlue, kWhite}, {kYellow, kMagenta, kCyan, kGrey}};
        Color const* colours = kColours[mName == 1 ? 0 : 1];
        Vector2 q = ScreenCoord::sScreenSize * 0.5f;
        SpriteBatch::setDefaultProjectionMatrix();
        mBatch.start(SpriteBatch::BM_IMMEDIATE);
        mBatch.drawQuadColored(q * 0.5f, 0.0f, q, colours[0]);
        mBatch.drawQuadColored(Vector2(q.X * 1.5f, q.Y * 0.5f), 0.0f, q, colours[1]);
        mBatch.drawQuadColored(Vector2(q.X * 0.5f, q.Y * 1.5f), 0.0f, q, colours[2]);
        mBatch.drawQuadColored(q * 1.5f, 0.0f, q, colours[3]);
        mBatch.flush();
    }

    static inline int sDraws = 0;

private:
    SpriteBatch mBatch;
};

void makeQuadrantScreen(void* data)
{
    auto* params = static_cast<ScreenManager::ScreenLoaderParameters*>(data);
    params->screen = new QuadrantScreen(params->screenName);
}

GLenum failAll(RenderTexture2D::BufferFormat, GLenum) { return GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_OES; }

class TransitionSlideTest : public OstraTest::GLDrawingTest {
protected:
    void SetUp() override
    {
        GLDrawingTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        ScreenManager::resetForTests();
        ScreenManager::addScreenLoader(makeCallback(&makeQuadrantScreen), 50);
    }
    void TearDown() override
    {
        RenderTexture2D::sStatusFilter = nullptr;
        ScreenManager::resetForTests();
        GLDrawingTest::TearDown();
    }

    // One frame of the shell: update, clear, draw everything, read back.
    void frame(float dt)
    {
        ScreenManager::update(dt);
        clear(Color(20, 20, 20, 255));
        ScreenManager::draw(ScreenManager::DRAW_ALL);
        drawn();
    }

    void drawOver(Transition& transition, Color const& background)
    {
        clear(background);
        transition.draw();
        drawn();
    }

    static PropertyList direction(int d)
    {
        PropertyList properties;
        properties.setValueForKey(Transition::tk_slideDirection, Property(d));
        return properties;
    }
};

TEST_F(TransitionSlideTest, TimelineReportsTwoAtTheHalfAndSnapsTheNewScreensOnTheNextUpdate)
{
    PropertyList properties = direction(0);
    // A caption whose font is unknown: no text is drawn, but its colour still moves.
    properties.setValueForKey(Transition::tk_fontName, Property("none"));
    properties.setValueForKey(Transition::tk_fontText, Property("x"));
    properties.setValueForKey(Transition::tk_fontColor, Property(Color(200, 100, 50, 255)));
    Transition_Slide slide;
    slide.setup(1.0f, properties);

    struct Step {
        unsigned phase;
        int stage;
        Color caption;
    };
    const Color clear(0, 0, 0, 0);
    const Step steps[] = {
        {1, 0, clear},                      // 0.125
        {1, 0, clear},                      // 0.25: the caption waits for the second quarter
        {1, 0, Color(100, 50, 25, 127)},    // 0.375: half faded in
        {2, 1, Color(100, 50, 25, 127)},    // 0.5: covered, reported at once
        {3, 2, Color(100, 50, 25, 127)},    // 0.625: the outro snapshot
        {3, 2, clear},                      // 0.75: faded out over the third quarter
        {3, 2, clear},                      // 0.875
        {4, 2, clear},                      // 1.0
    };
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        EXPECT_EQ(slide.update(0.125f), steps[i].phase) << "update " << i;
        EXPECT_EQ(slide.getStage(), steps[i].stage) << "update " << i;
        EXPECT_EQ(slide.mFontDrawColor, steps[i].caption) << "update " << i;
    }
}

TEST_F(TransitionSlideTest, PositionsFollowTheDirectionAndTheMaskSize)
{
    struct Case {
        int direction;
        Vector2 snapshotTo;  // of the intro; the cover starts at the mirror point
        Vector2 coverFrom;
    };
    // Centre (32, 32); reach = mask size / 2 + screen size / 2 = (48, 40).
    const Case cases[] = {
        {0, Vector2(-16, 32), Vector2(80, 32)},  // everything moves left
        {1, Vector2(80, 32), Vector2(-16, 32)},
        {2, Vector2(32, -8), Vector2(32, 72)},   // upward
        {3, Vector2(32, 72), Vector2(32, -8)},
        {7, Vector2(32, 32), Vector2(32, 32)},   // unknown: nothing moves
    };
    for (Case const& c : cases) {
        PropertyList properties = direction(c.direction);
        properties.setValueForKey(Transition::tk_slideMaskSize, Property(Vector2(32, 16)));
        Transition_Slide slide;
        slide.setup(1.0f, properties);
        EXPECT_EQ(slide.getSnapshotFrom(), Vector2(32, 32)) << c.direction;
        EXPECT_EQ(slide.getSnapshotTo(), c.snapshotTo) << c.direction;
        EXPECT_EQ(slide.getCoverFrom(), c.coverFrom) << c.direction;
        EXPECT_EQ(slide.getCoverTo(), Vector2(32, 32)) << c.direction;

        for (int i = 0; i < 5; ++i) {
            slide.update(0.125f);  // through phase 2 to the outro
        }
        EXPECT_EQ(slide.getSnapshotFrom(), c.coverFrom) << c.direction;
        EXPECT_EQ(slide.getSnapshotTo(), Vector2(32, 32)) << c.direction;
        EXPECT_EQ(slide.getCoverFrom(), Vector2(32, 32)) << c.direction;
        EXPECT_EQ(slide.getCoverTo(), c.snapshotTo) << c.direction;
    }
}

// The shell's frame loop: screen 1 slides out to the left behind a black
// cover; screen 2 is swapped in behind it and slides in from the right.
TEST_F(TransitionSlideTest, TheScreensSlideAcrossWhileTheManagerSwapsThem)
{
    ScreenManager::pushScreen(1);
    frame(0.0f);
    EXPECT_TRUE(near(pixel(16, 16), kRed, 0));

    ScreenManager::popScreen(true);
    ScreenManager::pushScreen(2);
    ScreenManager::commitScreenChanges(3, 1.0f, direction(0));
    ASSERT_TRUE(ScreenManager::isTransitioning());

    frame(0.125f);
    frame(0.125f);  // 0.25: both half way
    EXPECT_EQ(ScreenManager::mCurrentTransitionPhase, 1u);
    // The left half shows the snapshot's right half, not the live screen under it.
    EXPECT_TRUE(near(pixel(16, 16), kGreen, 0));
    EXPECT_TRUE(near(pixel(16, 48), kWhite, 0));
    EXPECT_TRUE(near(pixel(48, 16), kBlack, 0));
    EXPECT_TRUE(near(pixel(48, 48), kBlack, 0));

    frame(0.125f);
    frame(0.125f);  // 0.5: covered
    EXPECT_EQ(ScreenManager::mCurrentTransitionPhase, 2u);
    EXPECT_TRUE(near(pixel(1, 1), kBlack, 0));
    EXPECT_TRUE(near(pixel(32, 32), kBlack, 0));
    EXPECT_TRUE(near(pixel(62, 62), kBlack, 0));

    frame(0.125f);  // the swap, then the snapshot of screen 2
    EXPECT_EQ(ScreenManager::mCurrentTransitionPhase, 3u);
    ASSERT_EQ(ScreenManager::getScreenCount(), 1);
    EXPECT_EQ(ScreenManager::peekTop()->mName, 2u);
    frame(0.125f);  // 0.75: half way in
    EXPECT_TRUE(near(pixel(48, 16), kYellow, 0));
    EXPECT_TRUE(near(pixel(48, 48), kCyan, 0));
    EXPECT_TRUE(near(pixel(16, 16), kBlack, 0));
    EXPECT_TRUE(near(pixel(16, 48), kBlack, 0));

    frame(0.125f);
    frame(0.125f);  // done
    EXPECT_FALSE(ScreenManager::isTransitioning());
    EXPECT_TRUE(near(pixel(16, 16), kYellow, 0));
    EXPECT_TRUE(near(pixel(48, 48), kGrey, 0));
}

TEST_F(TransitionSlideTest, AMaskTextureIsDrawnUprightAsTheCover)
{
    std::vector<Color> mask(64 * 64, kRed);
    std::fill(mask.begin() + 64 * 32, mask.end(), kGreen);  // bottom half
    writePng("T/mask.png", 64, 64, mask);
    PropertyList properties = direction(2);
    properties.setValueForKey(Transition::tk_slideMaskTexture, Property("/T/mask.png"));

    Transition_Slide slide;
    slide.setup(1.0f, properties);
    for (int i = 0; i < 4; ++i) {
        slide.update(0.125f);  // to the half: the cover is in place
    }
    drawOver(slide, kWhite);
    EXPECT_TRUE(near(pixel(32, 8), kRed, 0));
    EXPECT_TRUE(near(pixel(32, 56), kGreen, 0));

    // Without a mask: a quad of "color".
    PropertyList coloured = direction(2);
    coloured.setValueForKey(Transition::tk_color, Property(kBlue));
    Transition_Slide plain;
    plain.setup(1.0f, coloured);
    for (int i = 0; i < 4; ++i) {
        plain.update(0.125f);
    }
    drawOver(plain, kWhite);
    EXPECT_TRUE(near(pixel(32, 8), kBlue, 0));
    EXPECT_TRUE(near(pixel(32, 56), kBlue, 0));
}

// A snapshot target that stays incomplete is logged with its status, stays in
// use (the screens are drawn into it all the same), and the slide still shows
// the texture and slides its cover as usual.
TEST_F(TransitionSlideTest, AnIncompleteSnapshotTargetIsLoggedDrawnIntoAndTheSlideGoesOn)
{
    ScreenManager::pushScreen(1);
    frame(0.0f);

    int before = QuadrantScreen::sDraws;
    {
        Transition_Slide complete;
        complete.setup(1.0f, direction(0));
        EXPECT_EQ(QuadrantScreen::sDraws, before + 2) << "one snapshot per setup";
    }

    RenderTexture2D::sStatusFilter = &failAll;
    std::unique_ptr<Transition_Slide> slide;
    Logger::mMinimalSeverityToLog = Logger::SV_FATAL;
    std::string log = OstraTest::captureStderr([&] { slide.reset(new Transition_Slide()); });
    EXPECT_NE(log.find("[ZKF]"), std::string::npos) << log;
    EXPECT_NE(log.find("failed to make complete framebuffer object 8cd6"), std::string::npos) << log;
    ASSERT_TRUE(slide->getSnapshot().get());
    EXPECT_FALSE(slide->getSnapshot()->isComplete());

    // The target stays in use: the snapshot is drawn into it all the same.
    before = QuadrantScreen::sDraws;
    OstraTest::captureStderr([&] { slide->setup(1.0f, direction(0)); });
    EXPECT_EQ(QuadrantScreen::sDraws, before + 2);
    EXPECT_EQ(GraphicsGL::getState()->framebuffer, GraphicsGL::getState()->screenFramebuffer);

    slide->update(0.25f);
    drawOver(*slide, kWhite);
    EXPECT_TRUE(near(pixel(48, 16), kBlack, 0));
}

TEST_F(TransitionSlideTest, TheEngineFactoryMakesTheSlideAsId3)
{
    std::unique_ptr<Transition> made(TransitionLoader::createTransition(3));
    EXPECT_NE(dynamic_cast<Transition_Slide*>(made.get()), nullptr);
}

}  // namespace
