/*
 * Drives the block, fade and wipe transitions and their plain base through setup() and then
 * repeated update() calls, and checks the phase that update() returns along with the geometry,
 * colours and cells it leaves behind. The phases read as 1 while covering, 2 for one update once
 * covered, 3 while resting or uncovering and 4 when done. The duration is split at its half, and a
 * pause length moves the end back. Expected values follow from fixed time steps and a 320 by 480
 * screen. The screen size, log threshold, factory list and font manager outlive a single test, so
 * the code here restores or empties them.
 */
#include "Ostra/Screens/Transition.h"

#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/TransitionLoader.h"
#include "Ostra/Screens/Transition_Block.h"
#include "Ostra/Screens/Transition_Fade.h"
#include "Ostra/Screens/Transition_Wipe.h"
#include "Ostra/Text/FontManager.h"
#include "Ostra/Utilities/Logger.h"
#include "ScreenTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

using namespace Ostra;

// Holds the screen at 320 by 480 for each test, since grid cell sizes, caption positions and wipe
// paths are all derived from that size.
class TransitionTest : public testing::Test {
protected:
    void SetUp() override
    {
        // These are static members, so the old values are kept for TearDown(); otherwise later
        // tests in the same process would inherit this screen size and threshold.
        mSavedSize = ScreenCoord::sScreenSize;
        ScreenCoord::sScreenSize = Vector2(320, 480);
        mSeverity = Logger::mMinimalSeverityToLog;
        Logger::mMinimalSeverityToLog = Logger::SV_ERROR;
    }
    void TearDown() override
    {
        ScreenCoord::sScreenSize = mSavedSize;
        Logger::mMinimalSeverityToLog = mSeverity;
    }

    // The phases reported by `count` updates of dt each.
    static std::vector<unsigned> run(Transition& transition, float dt, int count)
    {
        // The transition keeps its progress between calls, so the order of the list is the
        // timeline itself and a second run() would carry on from where the first stopped.
        std::vector<unsigned> phases;
        for (int i = 0; i < count; ++i) {
            phases.push_back(transition.update(dt));
        }
        return phases;
    }

    Vector2 mSavedSize;
    int mSeverity = 0;
};

TEST_F(TransitionTest, EngineKindsComeFirstAndGamesAddTheirOwn)
{
    // A copy of the whole list, because the test appends a factory below and must put the list
    // back as it was.
    std::vector<SharedPtr<Callback>> saved = TransitionLoader::mTransitionFunctions;
    ASSERT_EQ(saved.size(), 1u) << "the engine's factory alone at start-up";

    std::unique_ptr<Transition> wipe(TransitionLoader::createTransition(0));
    std::unique_ptr<Transition> fade(TransitionLoader::createTransition(1));
    std::unique_ptr<Transition> block(TransitionLoader::createTransition(2));
    EXPECT_NE(dynamic_cast<Transition_Wipe*>(wipe.get()), nullptr);
    EXPECT_NE(dynamic_cast<Transition_Fade*>(fade.get()), nullptr);
    EXPECT_NE(dynamic_cast<Transition_Block*>(block.get()), nullptr);
    // With the engine's factory alone, id 6 has no maker and the result is null; the same id is
    // asked again below once a game factory exists.
    EXPECT_EQ(TransitionLoader::createTransition(6), nullptr);

    // A game factory that claims every id: the engine's ids still come from the
    // engine, and the record it gets is fresh each time.
    OstraTest::Journal journal;
    std::vector<unsigned> asked;
    // Appended after the engine's factory. It records the ids that reach it, which shows whether
    // the engine was asked first.
    TransitionLoader::mTransitionFunctions.push_back(OstraTest::lambdaCallback([&](void* data) {
        auto* params = static_cast<TransitionLoader::TransitionLoaderParameters*>(data);
        EXPECT_EQ(params->transition, nullptr);
        asked.push_back(params->transitionID);
        params->transition = new OstraTest::ScriptedTransition(1, {4}, journal);
    }));
    std::unique_ptr<Transition> again(TransitionLoader::createTransition(1));
    std::unique_ptr<Transition> six(TransitionLoader::createTransition(6));
    EXPECT_NE(dynamic_cast<Transition_Fade*>(again.get()), nullptr);
    EXPECT_NE(dynamic_cast<OstraTest::ScriptedTransition*>(six.get()), nullptr);
    // Id 1 was created as well, but the engine had already supplied it, so the game factory must
    // have been asked for 6 and nothing else.
    EXPECT_EQ(asked, std::vector<unsigned>{6});
    // The callback captures asked and journal by reference, and both die with this test, so it
    // must not stay in the list.
    TransitionLoader::mTransitionFunctions = saved;
}

// One timeline for the three kinds: dt 1/8 s is exact in binary, so the
// boundaries fall on known updates.
TEST_F(TransitionTest, KindsShareOneTimeline)
{
    struct Case {
        float duration;
        float pause;
        std::vector<unsigned> phases;
    };
    const Case cases[] = {
        // Covering until the half plus one update, covered once, resting and
        // uncovering until duration + pause, then done.
        {1.0f, 0.5f, {1, 1, 1, 1, 2, 3, 3, 3, 3, 3, 3, 4}},
        {1.0f, 0.0f, {1, 1, 1, 1, 2, 3, 3, 4}},
        // Duration 0: the first update is already at the half.
        {0.0f, 0.0f, {1, 2, 4}},
    };
    // The ids are the wipe, the fade and the block, as the factory test above establishes. Every
    // case gets a new transition, so no elapsed time carries over.
    for (unsigned id : {0u, 1u, 2u}) {
        for (Case const& c : cases) {
            std::unique_ptr<Transition> transition(TransitionLoader::createTransition(id));
            PropertyList properties;
            properties.setValueForKey(Transition::tk_pauseLength, Property(c.pause));
            transition->setup(c.duration, properties);
            // The length of the expected list sets the number of updates. With duration 1 and
            // pause 0.5, the updates at 0.125 to 0.5 give 1, 0.625 gives 2, 0.75 to 1.375 give 3,
            // and 1.5 gives 4.
            EXPECT_EQ(run(*transition, 0.125f, static_cast<int>(c.phases.size())), c.phases)
                << "kind " << id << ", duration " << c.duration << ", pause " << c.pause;
        }
    }

    // At 60 updates per second: 2 comes from the update after the first at or
    // past 0.5 s, 4 from the first at or past 1.5 s.
    Transition_Block block;
    PropertyList properties;
    properties.setValueForKey(Transition::tk_pauseLength, Property(0.5f));
    block.setup(1.0f, properties);
    // Summed in float one step at a time, because 1/60 is not exact in binary and a computed i /
    // 60 could put the half on a different update.
    float elapsed = 0.0f;
    int reachedHalf = -1;
    // Needs no bound: elapsed grows past 1.5, where the last branch either breaks out or fails its
    // assertion, which leaves the test.
    for (int i = 0;; ++i) {
        elapsed += 1.0f / 60.0f;
        unsigned phase = block.update(1.0f / 60.0f);
        if (reachedHalf < 0 && elapsed >= 0.5f) {
            reachedHalf = i;
        }
        // The update that reaches the half still reports 1, so that index belongs to the covering
        // branch and 2 is due one update later.
        if (reachedHalf < 0 || i == reachedHalf) {
            ASSERT_EQ(phase, 1u) << "update " << i;
        } else if (i == reachedHalf + 1) {
            ASSERT_EQ(phase, 2u);
        } else if (elapsed < 1.5f) {
            ASSERT_EQ(phase, 3u) << "update " << i;
        } else {
            ASSERT_EQ(phase, 4u);
            break;
        }
    }
}

TEST_F(TransitionTest, CommonSetupReadsPauseColourAndCaption)
{
    // No font file exists at this path, yet the name must still resolve to a font object. The test
    // needs just a pointer to compare, not glyphs.
    OstraTest::captureStderr([] { FontManager::getInstancePtr()->addFont("caption", "/no/such/font.xml"); });
    BitmapFont* font = FontManager::getInstancePtr()->getFont("caption");
    ASSERT_NE(font, nullptr);

    Transition plain;
    PropertyList properties;
    properties.setValueForKey(Transition::tk_color, Property(Color(10, 20, 30, 40)));
    // Text alone must not create a caption: without fontName the font stays null and the text
    // stays empty.
    properties.setValueForKey(Transition::tk_fontText, Property("unused"));
    plain.setup(2.0f, properties);
    EXPECT_EQ(plain.mColor, Color(10, 20, 30, 40));
    EXPECT_EQ(plain.mFont, nullptr) << "no caption without fontName";
    EXPECT_EQ(plain.mFontText, "");
    EXPECT_EQ(plain.update(0.1f), 4u) << "the base is done at once";

    struct Case {
        char const* justification;
        int expected;
    };
    // Left gives 2, right gives 1 and the other rows 0, with "LEFT" and "Right" matching despite
    // their capitals. The null row also leaves out position, scale and colour, so it checks the
    // defaults.
    for (Case c : {Case{"LEFT", 2}, Case{"Right", 1}, Case{"centre", 0}, Case{nullptr, 0}}) {
        Transition t;
        PropertyList caption;
        caption.setValueForKey(Transition::tk_fontName, Property("caption"));
        caption.setValueForKey(Transition::tk_fontText, Property("Loading"));
        caption.setValueForKey(Transition::tk_pauseLength, Property(0.75f));
        if (c.justification) {
            caption.setValueForKey(Transition::tk_fontJustification, Property(c.justification));
            caption.setValueForKey(Transition::tk_fontPos, Property(Vector2(0.25f, 0.5f)));
            caption.setValueForKey(Transition::tk_fontScale, Property(2.0f));
            caption.setValueForKey(Transition::tk_fontColor, Property(Color(1, 2, 3, 4)));
        }
        t.setup(1.0f, caption);
        EXPECT_EQ(t.mFontJustification, c.expected) << (c.justification ? c.justification : "none");
        EXPECT_EQ(t.mFont, font);
        EXPECT_EQ(t.mFontText, "Loading");
        EXPECT_FLOAT_EQ(t.mPauseLength, 0.75f);
        EXPECT_EQ(t.mColor2, Color(0, 0, 0, 0));
        // The colour used for drawing is separate from mFontColor and starts at zero in every
        // channel, even when a caption colour was given.
        EXPECT_EQ(t.mFontDrawColor, Color(0, 0, 0, 0));
        if (c.justification) {
            // The position property is a fraction of the screen: 0.25 · 320 = 80 and 0.5 · 480 =
            // 240.
            EXPECT_EQ(t.mFontPosition, Vector2(80, 240));
            EXPECT_FLOAT_EQ(t.mFontScale, 2.0f);
            EXPECT_EQ(t.mFontColor, Color(1, 2, 3, 4));
        } else {
            EXPECT_EQ(t.mFontPosition, Vector2(160, 240)) << "the screen centre";
            EXPECT_FLOAT_EQ(t.mFontScale, 1.0f);
            EXPECT_EQ(t.mFontColor, Color::White);
        }
    }
    // The font manager is a shared instance, so the font is removed here and the next test can
    // register the same name afresh.
    FontManager::getInstancePtr()->removeAllFonts();
}

TEST(TransitionDeathTest, CaptionWithoutTextIsAProgrammingError)
{
    PropertyList caption;
    caption.setValueForKey(Transition::tk_fontName, Property("caption"));
    Transition_Fade fade;
    // EXPECT_DEATH runs the setup in a child process, so the failed assertion ends that process
    // and not the test run; the text is matched against its stderr.
    EXPECT_DEATH(fade.setup(1.0f, caption), "Assertion failed");
}

TEST_F(TransitionTest, FadeGoesThroughOpaqueBlackWhateverTheColour)
{
    OstraTest::captureStderr([] { FontManager::getInstancePtr()->addFont("caption", "/no/such/font.xml"); });
    Transition_Fade fade;
    PropertyList properties;
    properties.setValueForKey(Transition::tk_color, Property(Color::Red));
    properties.setValueForKey(Transition::tk_fontName, Property("caption"));
    properties.setValueForKey(Transition::tk_fontText, Property("Hi"));
    // This clears mTransitionIn and leaves mTransitionOut set; the steps below expect the cover to
    // ramp in both halves all the same.
    properties.setValueForKey(Transition::tk_fadeIn, Property(0));
    fade.setup(1.0f, properties);
    EXPECT_FALSE(fade.mTransitionIn);
    EXPECT_TRUE(fade.mTransitionOut);

    struct Step {
        unsigned phase;
        int alpha;    // of the (black) cover
        int caption;  // each channel of the caption's white
    };
    // The cast to int drops the fraction towards zero, so the halves are not mirror images:
    // covering at t = 0.5 gives 127, while uncovering gives 255 − 127 = 128. At t = 0.75 the
    // uncovering value is 255 − 191 = 64.
    const Step steps[] = {
        {1, 63, 63},    // t = 0.25: (int)(0.25 · 255)
        {1, 127, 127},  // t = 0.5
        {1, 191, 191},  // t = 0.75
        {1, 255, 255},  // at the half
        {2, 255, 255},
        {3, 128, 128},  // uncovering t = 0.5: 255 + (int)(0.5 · −255)
        {3, 64, 64},
        {4, 0, 64},  // done: the cover clears, the caption keeps its last value
    };
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        EXPECT_EQ(fade.update(0.125f), steps[i].phase) << "step " << i;
        Color c = steps[i].caption == 0 ? Color(0, 0, 0, 0) : Color(steps[i].caption, steps[i].caption,
                                                                       steps[i].caption, steps[i].caption);
        // The cover stays black although the colour property was red; alpha is the one channel
        // that changes.
        EXPECT_EQ(fade.getCurrentColor(), Color(0, 0, 0, steps[i].alpha)) << "step " << i;
        EXPECT_EQ(fade.mFontDrawColor, c) << "step " << i;
    }
    FontManager::getInstancePtr()->removeAllFonts();
}

int countSet(std::vector<bool> const& cells)
{
    int n = 0;
    for (bool b : cells) {
        n += b ? 1 : 0;
    }
    return n;
}

TEST_F(TransitionTest, BlockFillsAndEmptiesRandomCellsAtTheTimelineRate)
{
    // Fixes the seed of std::rand. The counts expected below hold whichever cells are picked.
    std::srand(12345);
    Transition_Block block;
    block.setup(1.0f, PropertyList());
    // The default grid is 10 by 15, or 150 cells, each 320 / 10 = 480 / 15 = 32 on a side.
    ASSERT_EQ(block.getColumns(), 10);
    ASSERT_EQ(block.getRows(), 15);
    EXPECT_EQ(block.getBlockSize(), Vector2(32, 32));
    EXPECT_EQ(block.mColor, Color(0, 0, 0, 255));

    // Covering: exactly (int)(t · 150) cells after each update, and a cell once
    // set stays set (never picked twice).
    std::vector<bool> before = block.getCells();
    const float dt = 0.05f;
    float elapsed = 0.0f;
    // Stops short of the half, so that the update reaching it can be checked separately below.
    while (elapsed + dt < 0.5f) {
        elapsed += dt;
        ASSERT_EQ(block.update(dt), 1u);
        // The first update gives 0.05 / 0.5 · 150 = 15 cells. The result is truncated, so a
        // different order of float operations could round across a whole number and be one cell
        // off.
        int expected = static_cast<int>(elapsed / 0.5f * 150.0f);
        ASSERT_EQ(countSet(block.getCells()), expected) << "at " << elapsed;
        for (size_t i = 0; i < before.size(); ++i) {
            // Reads as an implication: a cell that was set before this update must still be set
            // after it.
            ASSERT_TRUE(!before[i] || block.getCells()[i]);
        }
        before = block.getCells();
    }
    // Guards against the loop ending early, which would leave the covering barely tested; near
    // 0.45 s about 135 cells are set.
    EXPECT_GT(countSet(block.getCells()), 100);
    EXPECT_EQ(block.update(dt), 1u);
    EXPECT_EQ(countSet(block.getCells()), 150) << "the half covers every cell";
    EXPECT_EQ(block.update(dt), 2u);
    // Two additions for the two updates made outside the loops, which keep elapsed in step with
    // the transition.
    elapsed += dt;
    elapsed += dt;
    before = block.getCells();

    // Uncovering: cells clear at the same rate, only set ones.
    while (elapsed + dt < 1.0f) {
        elapsed += dt;
        ASSERT_EQ(block.update(dt), 3u);
        // Time is counted from the half, not from the update that reported 2. The first pass here
        // is at about 0.6 s, so it already expects two steps' worth, about 30 cells, to be clear.
        int cleared = static_cast<int>(150.0f * ((elapsed - 0.5f) / 0.5f));
        ASSERT_EQ(countSet(block.getCells()), 150 - cleared) << "at " << elapsed;
        for (size_t i = 0; i < before.size(); ++i) {
            // The reverse implication: a cell that was clear before this update must not be set
            // again.
            ASSERT_TRUE(before[i] || !block.getCells()[i]);
        }
        before = block.getCells();
    }
    EXPECT_EQ(block.update(dt), 4u);
    EXPECT_EQ(countSet(block.getCells()), 0);
}

TEST_F(TransitionTest, BlockGridFromPropertiesAndGridsNoCellListCanHold)
{
    Transition_Block block;
    PropertyList properties;
    // Fractions are dropped, giving 4 columns and 3 rows. Those 12 cells stretch to fill the
    // screen at 320 / 4 = 80 by 480 / 3 = 160.
    properties.setValueForKey(Transition::tk_blockDimensions, Property(Vector2(4.9f, 3.2f)));
    properties.setValueForKey(Transition::tk_color, Property(Color::Red));
    block.setup(1.0f, properties);
    EXPECT_EQ(block.getColumns(), 4);
    EXPECT_EQ(block.getRows(), 3);
    EXPECT_EQ(block.getCells().size(), 12u);
    EXPECT_EQ(block.getBlockSize(), Vector2(80, 160));
    EXPECT_EQ(block.mColor, Color::Red);

    // A grid without cells is taken as it is: nothing to fill, the timeline runs.
    Transition_Block empty;
    PropertyList none;
    none.setValueForKey(Transition::tk_blockDimensions, Property(Vector2(0, 3)));
    empty.setup(1.0f, none);
    EXPECT_EQ(empty.getColumns(), 0);
    EXPECT_TRUE(empty.getCells().empty());
    // Steps of 0.25 go from 2 at 0.75 s straight to 4 at 1 s, so phase 3 never appears.
    EXPECT_EQ(run(empty, 0.25f, 6), (std::vector<unsigned>{1, 1, 2, 4, 4, 4}));

    // A cutscene file's grid whose cells no list could hold keeps the default.
    for (Vector2 bad : {Vector2(-2, 3), Vector2(4, -1), Vector2(5000, 5000), Vector2(3e9f, 1)}) {
        // The refused sizes are a negative column count, a negative row count, 5000 · 5000 =
        // 25,000,000 cells, and a width of 3e9, which is more than a 32-bit int holds.
        Transition_Block refused;
        PropertyList p;
        p.setValueForKey(Transition::tk_blockDimensions, Property(bad));
        refused.setup(1.0f, p);
        // Back to the default 10 by 15; the rejected size must not disturb the timeline either.
        EXPECT_EQ(refused.getCells().size(), 150u);
        EXPECT_EQ(run(refused, 0.25f, 6), (std::vector<unsigned>{1, 1, 2, 4, 4, 4}));
    }
}

TEST_F(TransitionTest, WipeDirectionsSetItsPath)
{
    struct Case {
        std::vector<std::pair<std::string, int>> keys;
        Vector2 start;
        Vector2 end;
    };
    const float w = 320, h = 480;
    // A path runs from start through the screen centre to end, and 1.5 or −0.5 of a side puts a
    // point one full screen away from that centre. wipeDirectionIn replaces the start alone and
    // wipeDirectionOut the end alone; values such as 9 and −1 leave what wipeDirection chose.
    const Case cases[] = {
        {{}, Vector2(0.5f * w, 1.5f * h), Vector2(0.5f * w, -1.5f * h)},  // default: far above at the end
        {{{"wipeDirection", 0}}, Vector2(1.5f * w, 0.5f * h), Vector2(-0.5f * w, 0.5f * h)},
        {{{"wipeDirection", 1}}, Vector2(-0.5f * w, 0.5f * h), Vector2(1.5f * w, 0.5f * h)},
        {{{"wipeDirection", 2}}, Vector2(0.5f * w, 1.5f * h), Vector2(0.5f * w, -0.5f * h)},
        {{{"wipeDirection", 3}}, Vector2(0.5f * w, -0.5f * h), Vector2(0.5f * w, 1.5f * h)},
        {{{"wipeDirection", 4}}, Vector2(0.5f * w, 1.5f * h), Vector2(0.5f * w, -1.5f * h)},
        {{{"wipeDirection", 0}, {"wipeDirectionIn", 3}}, Vector2(0.5f * w, -0.5f * h), Vector2(-0.5f * w, 0.5f * h)},
        {{{"wipeDirectionOut", 1}}, Vector2(0.5f * w, 1.5f * h), Vector2(1.5f * w, 0.5f * h)},
        {{{"wipeDirection", 2}, {"wipeDirectionIn", 9}, {"wipeDirectionOut", -1}}, Vector2(0.5f * w, 1.5f * h),
         Vector2(0.5f * w, -0.5f * h)},
    };
    for (Case const& c : cases) {
        Transition_Wipe wipe;
        PropertyList properties;
        std::string label;
        for (auto const& key : c.keys) {
            properties.setValueForKey(key.first, Property(key.second));
            label += key.first + "=" + std::to_string(key.second) + " ";
        }
        properties.setValueForKey(Transition::tk_color, Property(Color::Red));
        wipe.setup(1.0f, properties);
        EXPECT_EQ(wipe.getStart(), c.start) << label;
        EXPECT_EQ(wipe.getEnd(), c.end) << label;
        // setup() must already place the panel at its start, before the first update.
        EXPECT_EQ(wipe.getCurrent(), c.start) << label;

        // Eased: half way through the covering the panel is half way there.
        Vector2 centre(0.5f * w, 0.5f * h);
        wipe.update(0.25f);
        // For the default path the start is y = 720 and the centre y = 240, so a quarter of a
        // second in the panel is at y = 480.
        Vector2 half = c.start + (centre - c.start) * 0.5f;
        EXPECT_NEAR(wipe.getCurrent().X, half.X, 1e-3f) << label;
        EXPECT_NEAR(wipe.getCurrent().Y, half.Y, 1e-3f) << label;
        wipe.update(0.25f);
        // At the half the panel must sit on the screen centre, whatever directions were chosen for
        // the way in and out.
        EXPECT_EQ(wipe.getCurrent(), centre) << label;
        wipe.update(0.25f);  // phase 2
        wipe.update(0.25f);  // done at 1 s
        EXPECT_EQ(wipe.getCurrent(), c.end) << label;
    }
}

}  // namespace
