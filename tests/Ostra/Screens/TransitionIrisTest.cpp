// The iris transition: its blade ring, its timeline with the step limit, and
// what it draws into an offscreen GL context of 64 x 64 points.
#include "../Graphics/GLTestFixture.h"

#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/TransitionLoader.h"
#include "Ostra/Screens/Transition_Iris.h"
#include "Ostra/Utilities/Logger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

namespace {

using namespace Ostra;

// Checks the iris at three levels: where setup places the blades, which phase, angle, scale and
// caption colour each update gives, and which pixels the blades cover. The geometry and timeline
// tests need only a screen size, which this fixture swaps for 64 x 64 and puts back afterwards
// together with the log threshold, since both are static state shared with other tests. The
// drawing tests use the GL fixture instead, and run an iris from setup through its updates to
// phase 2 before they draw it closed.
class TransitionIrisTest : public testing::Test {
protected:
    void SetUp() override
    {
        mSavedSize = ScreenCoord::sScreenSize;
        ScreenCoord::sScreenSize = Vector2(64, 64);
        mSeverity = Logger::mMinimalSeverityToLog;
        Logger::mMinimalSeverityToLog = Logger::SV_ERROR;
    }
    void TearDown() override
    {
        ScreenCoord::sScreenSize = mSavedSize;
        Logger::mMinimalSeverityToLog = mSeverity;
    }

    Vector2 mSavedSize;
    int mSeverity = 0;
};

TEST_F(TransitionIrisTest, BladesSitEvenlyOnTheHalfDiagonalCircle)
{
    Transition_Iris iris;
    iris.setup(1.0f, PropertyList());
    ASSERT_EQ(iris.getBlades().size(), 8u);
    // Half the diagonal of the 64 x 64 screen, about 45.25, so blade 0 is anchored near (77.25,
    // 32) and blade 2 near (32, 77.25).
    float r = std::sqrt(32.0f * 32.0f * 2.0f);
    for (size_t i = 0; i < 8; ++i) {
        // An eighth of a full turn, pi / 4, per blade.
        float theta = static_cast<float>(i) * 0.7853982f;
        Transition_Iris::Blade const& blade = iris.getBlades()[i];
        EXPECT_NEAR(blade.anchor.X, 32.0f + r * std::cos(theta), 1e-3) << i;
        EXPECT_NEAR(blade.anchor.Y, 32.0f + r * std::sin(theta), 1e-3) << i;
        // Compared through cosine and sine, so angles that differ by a whole turn count as equal.
        EXPECT_NEAR(std::cos(blade.angle), std::cos(theta), 1e-5) << i;
        EXPECT_NEAR(std::sin(blade.angle), std::sin(theta), 1e-5) << i;
    }

    // The count key rebuilds the ring; a count below 1 makes none.
    const std::pair<int, size_t> counts[] = {{3, 3}, {0, 0}, {-5, 0}, {40, 40}};
    for (auto const& count : counts) {
        PropertyList properties;
        properties.setValueForKey(Transition::tk_irisBladeCount, Property(count.first));
        Transition_Iris other;
        other.setup(1.0f, properties);
        EXPECT_EQ(other.getBlades().size(), count.second) << count.first;
    }
}

// Frames of 0.1 s advance the iris by at most 1/30 s each, so it still
// closes and opens through its whole animation.
TEST_F(TransitionIrisTest, EachUpdateAdvancesAtMostAThirtiethOfASecond)
{
    PropertyList properties;
    properties.setValueForKey(Transition::tk_pauseLength, Property(0.1f));
    properties.setValueForKey(Transition::tk_irisMaxAngle, Property(60.0f));
    properties.setValueForKey(Transition::tk_fontName, Property("none"));  // unknown: colour only
    properties.setValueForKey(Transition::tk_fontText, Property("x"));
    properties.setValueForKey(Transition::tk_fontColor, Property(Color(200, 100, 50, 255)));
    Transition_Iris iris;
    iris.setup(0.4f, properties);

    EXPECT_EQ(iris.update(0.0f), 1u);
    EXPECT_EQ(iris.update(-1.0f), 1u);
    EXPECT_EQ(iris.mElapsed, 0.0f) << "no step for dt <= 0";

    // The float nearest to 1/30. Adding it up one update at a time repeats the rounding of the
    // iris's own sum, which is what allows the exact comparison below; i * step could round
    // differently.
    const float step = 0.033333335f;
    float elapsed = 0.0f;
    std::vector<unsigned> phases;
    float angleBefore = 0.0f;
    // About fifteen updates reach 0.4 + 0.1 s; the limit of 100 only ends a run that never reports
    // 4.
    for (int i = 0; i < 100 && (phases.empty() || phases.back() != 4); ++i) {
        // Read before the update, so after the loop it holds the angle from just before the update
        // that reported 4.
        angleBefore = iris.getAngle();
        unsigned phase = iris.update(0.1f);
        elapsed += step;
        phases.push_back(phase);
        ASSERT_EQ(iris.mElapsed, elapsed) << "update " << i;
        // Three steps make 0.1 s, half of the closing time: 60 degrees * 0.5 = 30. The caption
        // colour is halved too, and a sum just under the half truncates 100 to 99, hence the two
        // accepted colours.
        if (i == 2) {  // elapsed 0.1 of a 0.2 s half
            EXPECT_NEAR(iris.getAngle(), 30.0f, 0.01f);
            EXPECT_NEAR(iris.getScale(), 1.4f, 0.001f);
            EXPECT_TRUE(iris.mFontDrawColor == Color(100, 50, 25, 127) ||
                        iris.mFontDrawColor == Color(99, 49, 24, 127))
                << "half way in";
        }
        // Closing ends at 0.2 s and the pause lasts 0.1 s, so up to 0.3 s the iris must stand
        // still at its closed values.
        if (phase == 3 && iris.mElapsed < 0.3f) {
            EXPECT_EQ(iris.getAngle(), 60.0f) << "closed during the pause";
            EXPECT_EQ(iris.getScale(), 1.0f);
            EXPECT_EQ(iris.mFontDrawColor, Color(200, 100, 50, 255)) << "the caption at full colour";
        }
    }
    // 1 until the half plus one update, 2 once, 3 until duration + pause, then 4.
    size_t ones = 0;
    while (ones < phases.size() && phases[ones] == 1) {
        ++ones;
    }
    // Guards the index below and makes sure that at least one more phase follows the first one
    // that is not 1.
    ASSERT_LT(ones + 1, phases.size());
    EXPECT_EQ(phases[ones], 2u);
    EXPECT_EQ(phases.back(), 4u);
    // Stops short of the last entry, which is the 4 checked above.
    for (size_t i = ones + 1; i + 1 < phases.size(); ++i) {
        EXPECT_EQ(phases[i], 3u) << i;
    }
    EXPECT_GE(ones, 6u) << "0.2 s of covering takes at least six steps";
    EXPECT_GE(iris.mElapsed, 0.5f);
    // One step earlier the time was still below 0.5, so no earlier update could have been the one
    // to finish.
    EXPECT_LT(iris.mElapsed - step, 0.5f) << "4 comes from the first update at or past duration + pause";
    EXPECT_LT(iris.getAngle(), 60.0f) << "opening";
    EXPECT_EQ(iris.getAngle(), angleBefore) << "the update that reports 4 changes nothing";
}

TEST_F(TransitionIrisTest, TheEngineFactoryMakesTheIrisAsId4)
{
    // The unique_ptr takes over the new transition. A null result would fail the check as well,
    // since dynamic_cast of null is null.
    std::unique_ptr<Transition> made(TransitionLoader::createTransition(4));
    EXPECT_NE(dynamic_cast<Transition_Iris*>(made.get()), nullptr);
}

class TransitionIrisDrawTest : public OstraTest::GLDrawingTest {
protected:
    // Sets the iris up and runs it until it reports that it covers the screen.
    void close(Transition_Iris& iris, PropertyList const& properties)
    {
        iris.setup(1.0f, properties);
        // 0.03 s is below the step limit, so each update counts in full and the half second of
        // closing takes about 17 of them. The work is done in the condition, which stops at the
        // first 2.
        for (int i = 0; i < 1000 && iris.update(0.03f) != 2; ++i) {
        }
        // No caller sets a maximum angle, so 90 is the default. A failed ASSERT here leaves only
        // this helper, and the calling test goes on.
        ASSERT_EQ(iris.getAngle(), 90.0f);
        ASSERT_EQ(iris.getScale(), 1.0f);
    }

    void drawOverWhite(Transition& transition)
    {
        // White differs from every blade grey, so a gap between blades shows up.
        clear(Color(255, 255, 255, 255));
        transition.draw();
        drawn();
    }
};

// Four blades close as the four quadrants, in the greys 128, 144, 160, 176.
TEST_F(TransitionIrisDrawTest, ClosedBladesCoverTheScreenInTheirGreys)
{
    PropertyList properties;
    properties.setValueForKey(Transition::tk_irisBladeCount, Property(4));
    Transition_Iris iris;

    iris.setup(1.0f, properties);
    drawOverWhite(iris);  // open: every blade lies outside the screen
    EXPECT_TRUE(near(pixel(32, 32), Color(255, 255, 255, 255), 0));
    EXPECT_TRUE(near(pixel(2, 2), Color(255, 255, 255, 255), 0));

    close(iris, properties);
    drawOverWhite(iris);
    // Blade i is drawn in grey 128 + 16 * i, so these four checks also show which blade covers
    // which quadrant.
    EXPECT_TRUE(near(pixel(48, 48), Color(128, 128, 128, 255), 0));
    EXPECT_TRUE(near(pixel(16, 48), Color(144, 144, 144, 255), 0));
    EXPECT_TRUE(near(pixel(16, 16), Color(160, 160, 160, 255), 0));
    EXPECT_TRUE(near(pixel(48, 16), Color(176, 176, 176, 255), 0));

    // Eight blades: every pixel is one of the eight greys, and the last drawn shows.
    Transition_Iris eight;
    close(eight, PropertyList());
    drawOverWhite(eight);
    std::set<int> greys;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            Color c = pixel(x, y);
            // The greys run from 128 to 128 + 7 * 16 = 240. Uncovered white fails both the upper
            // bound and the multiple of 16.
            ASSERT_TRUE(c.R == c.G && c.G == c.B && c.R >= 128 && c.R <= 240 && c.R % 16 == 0)
                << x << "," << y << ": " << int(c.R) << " " << int(c.G) << " " << int(c.B);
            greys.insert(c.R);
        }
    }
    // Closed blades may hide one another, so only the last one, 240, is required to be visible.
    EXPECT_EQ(greys.count(240), 1u);
}

TEST_F(TransitionIrisDrawTest, ATexturedBladeShowsItsTextureAndNoBladesDrawNothing)
{
    solidTexture("blade", Color(255, 0, 0, 255));
    PropertyList properties;
    properties.setValueForKey(Transition::tk_irisBladeCount, Property(4));
    properties.setValueForKey(Transition::tk_irisTextureName, Property("/T/blade.png"));
    Transition_Iris iris;
    close(iris, properties);
    drawOverWhite(iris);
    // Exact red at points that were grey 160 and 128 without a texture: the blade's grey does not
    // tint the texture.
    EXPECT_TRUE(near(pixel(16, 16), Color(255, 0, 0, 255), 0));
    EXPECT_TRUE(near(pixel(48, 48), Color(255, 0, 0, 255), 0));

    PropertyList none;
    none.setValueForKey(Transition::tk_irisBladeCount, Property(0));
    Transition_Iris empty;
    // The helper's angle and scale checks must hold without blades too, so the timeline does not
    // depend on the ring.
    close(empty, none);
    drawOverWhite(empty);
    for (int y = 0; y < kSize; y += 7) {
        for (int x = 0; x < kSize; x += 7) {
            ASSERT_TRUE(near(pixel(x, y), Color(255, 255, 255, 255), 0)) << x << "," << y;
        }
    }
}

}  // namespace
