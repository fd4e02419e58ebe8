// The gadget transition: its phases over time (also with frames that jump),
// where its pieces stand with and without "Open", and that it draws.
#include "game/screens/Transition_Gadget.h"

#include "../../Ostra/Graphics/GLTestFixture.h"
#include "Ostra/Math/ScreenCoord.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Tarrow::Transition_Gadget;

// The screen size is a global the transition works its positions from, so each test runs with a
// fixed one and the old value is put back afterwards.
class Transition_GadgetTest : public OstraTest::GLDrawingTest {
protected:
    void SetUp() override
    {
        OstraTest::GLDrawingTest::SetUp();
        mSavedSize = Ostra::ScreenCoord::sScreenSize;
        // The expected positions are worked from this size: its middle is (160, 240), 5 % of the
        // height is 24 and 95 % is 456.
        Ostra::ScreenCoord::sScreenSize = Ostra::Vector2(320, 480);
    }
    void TearDown() override
    {
        Ostra::ScreenCoord::sScreenSize = mSavedSize;
        OstraTest::GLDrawingTest::TearDown();
    }

    // A negative `open` leaves the "Open" key out altogether, so an absent key and a key holding 0
    // can be tested apart. The pause is set in either case.
    static Ostra::PropertyList properties(float pause, int open)
    {
        Ostra::PropertyList list;
        list.setValueForKey("pauseLength", Ostra::Property(pause));
        if (open >= 0) {
            list.setValueForKey("Open", Ostra::Property(open));
        }
        return list;
    }

    Ostra::Vector2 mSavedSize;
};

TEST_F(Transition_GadgetTest, PhasesFollowTheHalfThePauseAndTheEnd)
{
    Transition_Gadget gadget;
    gadget.setup(1.0f, properties(0.1f, -1));
    // Updates of 0.1 s: 1 up to 0.5 s, 2 once at 0.5 s, 3 until 1.1 s, then 4.
    std::vector<unsigned> phases;
    for (int i = 0; i < 12; ++i) {
        // Twelve steps reach 1.2 s, one step past the end at 1.1 s (duration plus pause), so the
        // final 4 is seen to repeat.
        phases.push_back(gadget.update(0.1f));
    }
    EXPECT_EQ(phases, (std::vector<unsigned>{1, 1, 1, 1, 2, 3, 3, 3, 3, 3, 4, 4}));
    EXPECT_EQ(gadget.mCurrent, gadget.mEnd);
}

TEST_F(Transition_GadgetTest, AFrameJumpingPastTheEndStillReportsCoveredFirst)
{
    Transition_Gadget gadget;
    // The 5 s frame passes both the half at 0.5 s and the end at 1 s. The first answer must still
    // be 2, and the 4 comes with the next update although that adds no time.
    gadget.setup(1.0f, properties(0.0f, -1));
    EXPECT_EQ(gadget.update(5.0f), 2u);
    EXPECT_EQ(gadget.update(0.0f), 4u);

    Transition_Gadget instant;
    // With a duration of 0 the half and the end fall on the same moment, and the order is still 2,
    // then 4.
    instant.setup(0.0f, Ostra::PropertyList());
    EXPECT_EQ(instant.update(0.0f), 2u);
    EXPECT_EQ(instant.update(0.0f), 4u);
}

TEST_F(Transition_GadgetTest, SetUpTakesItsPropertiesAndStartsBelowTheScreen)
{
    // One property list and the values setup must have taken from it; the last three fields are
    // the expected results.
    struct Case {
        char const* name;
        Ostra::PropertyList list;
        Ostra::Color color;
        float pause;
        bool open;
    };
    Ostra::PropertyList tinted = properties(0.25f, 1);
    tinted.setValueForKey("color", Ostra::Property(Ostra::Color(10, 20, 30, 40)));
    Case const cases[] = {
        {"nothing given", Ostra::PropertyList(), Ostra::Color(0, 0, 0, 255), 0.0f, false},
        {"colour, pause and open", tinted, Ostra::Color(10, 20, 30, 40), 0.25f, true},
        {"open 0", properties(0.5f, 0), Ostra::Color(0, 0, 0, 255), 0.5f, false},
    };
    for (Case const& c : cases) {
        Transition_Gadget gadget;
        gadget.setup(1.0f, c.list);
        EXPECT_EQ(gadget.mColor, c.color) << c.name;
        EXPECT_FLOAT_EQ(gadget.mPauseLength, c.pause) << c.name;
        EXPECT_EQ(gadget.mOpen, c.open) << c.name;
        EXPECT_FALSE(gadget.mCovered) << c.name;
        EXPECT_TRUE(gadget.mWidgetManagers.empty()) << c.name;
        // 720 is one and a half screen heights: the path starts half a screen below the lower edge
        // and ends as far from y = 0 on the other side, at the middle of the width.
        EXPECT_EQ(gadget.mStart, Ostra::Vector2(160.0f, 720.0f)) << c.name;
        EXPECT_EQ(gadget.mEnd, Ostra::Vector2(160.0f, -720.0f)) << c.name;
        EXPECT_EQ(gadget.mCurrent, gadget.mStart) << c.name;
    }
}

TEST_F(Transition_GadgetTest, PiecesStandOnTheirRowsAndTheRightArmsAreMirrored)
{
    Transition_Gadget gadget;
    gadget.setup(1.0f, Ostra::PropertyList());
    std::vector<Transition_Gadget::TransitionTexture*> const pieces = gadget.pieces();
    // An assertion that stops the test, because the layer checks at the end index up to piece 10.
    ASSERT_EQ(pieces.size(), 11u);
    for (auto* piece : pieces) {
        // The upper pieces stand at y = 24 and the others at y = 456.
        EXPECT_FLOAT_EQ(piece->position.Y, piece->upper ? 0.05f * 480 : 0.95f * 480);
        EXPECT_NE(piece->texture.get(), nullptr);
    }
    // The side arms: left ones at 15 %, the right ones at 85 % with a negative width.
    int mirrored = 0;
    for (auto* piece : pieces) {
        // A negative width marks a mirrored piece. Its height stays positive, 96 * 0.1375 = 13.2,
        // so it is flipped from left to right only.
        if (piece->size.X < 0.0f) {
            ++mirrored;
            EXPECT_FLOAT_EQ(piece->position.X, 0.85f * 320);
            EXPECT_FLOAT_EQ(piece->size.X, -0.3f * 320);
            EXPECT_FLOAT_EQ(piece->size.Y, 0.3f * 320 * 0.1375f);
        }
    }
    // Without this count the loop would also pass when no piece is mirrored at all.
    EXPECT_EQ(mirrored, 2);
    // Layers: the icon over the top plate over the bottom plate over the arms.
    EXPECT_EQ(gadget.mTextures[pieces[0]], 4);
    EXPECT_EQ(gadget.mTextures[pieces[1]], 3);
    EXPECT_EQ(gadget.mTextures[pieces[2]], 2);
    EXPECT_EQ(gadget.mTextures[pieces[10]], 0);
}

TEST_F(Transition_GadgetTest, TheOpenFormStartsInTheMiddleAndOpensOnScreen)
{
    Transition_Gadget gadget;
    gadget.setup(1.0f, properties(0.0f, 1));
    ASSERT_TRUE(gadget.mOpen);
    for (auto* piece : gadget.pieces()) {
        EXPECT_FLOAT_EQ(piece->position.Y, 240.0f);
    }
    // Twenty steps of 0.05 s cover the whole duration, and no step may take a piece off the
    // screen, unlike the closed form's path, which starts and ends outside it.
    for (int i = 0; i < 20; ++i) {
        gadget.update(0.05f);
        for (auto* piece : gadget.pieces()) {
            EXPECT_GE(piece->position.Y, 0.0f);
            EXPECT_LE(piece->position.Y, 480.0f);
        }
    }
    // Once open, the pieces stand on the same rows as in the closed form, 24 and 456.
    for (auto* piece : gadget.pieces()) {
        EXPECT_FLOAT_EQ(piece->position.Y, piece->upper ? 24.0f : 456.0f);
    }

    // Of the values tried, only 1 opens the transition; 2 counts as closed, just like 0 or no key.
    Transition_Gadget other;
    other.setup(1.0f, properties(0.0f, 2));
    EXPECT_FALSE(other.mOpen);
}

TEST_F(Transition_GadgetTest, DrawsWithoutDisturbingTheFrame)
{
    Transition_Gadget gadget;
    gadget.setup(1.0f, Ostra::PropertyList());
    // A small step first, so the draw happens while the transition is under way.
    gadget.update(0.1f);
    gadget.draw();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Covering, the pieces reach the screen: they are drawn inside the
// projection's near and far planes, not at z = 0 in front of them.
TEST_F(Transition_GadgetTest, TheCoveringPiecesReachTheScreen)
{
    Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(std::string(OSTRA_SOURCE_DIR) + "/Content", 2);
    Ostra::TextureManager::getManager()->loadTextureAtlas("/Tarrow/Textures/collectible_screen.imagelist",
                                                          Ostra::SharedPtr<Ostra::Callback>());  // the pieces' pictures
    // The backdrop colour serves as a marker: a pixel that no longer has it was drawn by the
    // transition.
    Ostra::Color const backdrop(255, 0, 255, 255);
    clear(backdrop);
    Transition_Gadget gadget;
    gadget.setup(1.0f, Ostra::PropertyList());
    // One update of half the duration lands on the covering moment. If it reported another phase,
    // the pixels read below would say nothing about covering.
    ASSERT_EQ(gadget.update(0.5f), 2u);
    gadget.draw();
    drawn();
    int covered = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            covered += pixel(x, y) == backdrop ? 0 : 1;
        }
    }
    EXPECT_GT(covered, 0);
    // The top and bottom rows of pieces, across the screen's middle.
    EXPECT_FALSE(pixel(kSize / 2, 2) == backdrop);
    // Rows 2 and kSize - 3 both lie two pixels in from an edge, so checking the pair holds
    // whichever way the rows are counted.
    EXPECT_FALSE(pixel(kSize / 2, kSize - 3) == backdrop);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
