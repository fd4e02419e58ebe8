/*
 * Checks how curves are evaluated, loaded from XML, written to bytes and read back, for the
 * linear, tweened, Bezier and Hermite kinds. Loading tests pass a small document through fromXml,
 * which hands back an owned curve or null, while other tests add keys directly in rising position.
 * Storage tests size a buffer with getWriteSize, fill it with writeToBuffer and feed it to a new
 * curve through a CurveBinaryReader, whose failure and end state mean something once that
 * constructor has run. Compressed codes are fractions of a position range and a value range, so
 * writer and reader must be given the same two ranges.
 */
#include "Ostra/Math/BezierCurve.h"
#include "Ostra/Math/HermiteCurve.h"
#include "Ostra/Math/LinearCurve.h"
#include "Ostra/Math/TweenedLinearCurve.h"
#include "Ostra/Utilities/Logger.h"
#include "TestSupport.h"

#include <libxml/parser.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Ostra;
using namespace OstraTest;

namespace {

// The caller owns the curve. The XML tree is freed before returning, so a curve must not keep
// pointers into it. Text that yields no document becomes a null root, which loadFromXml answers
// with no curve, and xmlFreeDoc accepts null.
std::unique_ptr<Curve> fromXml(std::string const& text)
{
    xmlDoc* doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, XML_PARSE_NONET);
    std::unique_ptr<Curve> curve(Curve::loadFromXml(doc != nullptr ? xmlDocGetRootElement(doc) : nullptr));
    xmlFreeDoc(doc);
    return curve;
}

// Linear (0, 0) -> (1, 10) with the given loop words.
std::unique_ptr<Curve> rampWithLoops(char const* pre, char const* post)
{
    // The loop words go into value attributes here, whereas the Hermite format built by
    // hermiteFile carries them as element text.
    return fromXml(std::string("<Curve type=\"Linear\"><PreLoop value=\"") + pre + "\"/><PostLoop value=\"" + post +
                   "\"/><Keys><Key position=\"0\" value=\"0\"/><Key position=\"1\" value=\"10\"/></Keys></Curve>");
}

// Keys are five space-separated words: position, value, two tangents and a continuity word. The
// text is inserted unescaped, so it must already be valid XML content.
std::string hermiteFile(std::string const& keys, std::string const& assetType = "Framework:Curve")
{
    return "<XnaContent><Asset Type=\"" + assetType + "\"><PreLoop>Constant</PreLoop><PostLoop>Constant</PostLoop>"
           "<Keys>" + keys + "</Keys></Asset></XnaContent>";
}

}  // namespace

TEST(Curve, EmptyAndSingleKeyCurves)
{
    // Without keys there is nothing to interpolate, and both the value and the last time fall back
    // to 0.
    LinearCurve empty;
    EXPECT_EQ(empty.evaluate(-3.0f), 0.0f);
    EXPECT_EQ(empty.evaluate(2.0f), 0.0f);
    EXPECT_EQ(empty.getLastTime(), 0.0f);

    // One key spans no length, so there is no cycle to repeat. The key's value 7 must come back on
    // both sides, even with Cycle and Linear loops and tangents of 1 that would otherwise move the
    // result.
    HermiteCurve one;
    one.setPreLoop(CurveLoopType_Cycle);
    one.setPostLoop(CurveLoopType_Linear);
    ASSERT_TRUE(one.addCurveKey(CurveKey(2.0f, 7.0f, 1.0f, 1.0f)));
    for (float x : {-100.0f, 2.0f, 2.5f, 1e30f}) {
        EXPECT_EQ(one.evaluate(x), 7.0f) << x;
    }
    EXPECT_EQ(one.getLastTime(), 2.0f);
}

TEST(Curve, LoopRulesOnALinearRamp)
{
    struct Case {
        char const* pre;
        char const* post;
        float x;
        float expected;
    };
    // The ramp is 1 long and rises by 10. CycleOffset at 3.25 adds three rises to the value at
    // 0.25: 30 + 2.5 = 32.5. Oscillate at -0.25 lies 0.75 into cycle -1, which mirrors to 0.25 and
    // gives 2.5. Linear at 2 continues the last slope: 10 + 10 × 1 = 20.
    Case const cases[] = {
        {"Constant", "Constant", 0.0f, 0.0f},
        {"Constant", "Constant", 0.25f, 2.5f},
        {"Constant", "Constant", 1.0f, 10.0f},
        {"Constant", "Constant", -4.0f, 0.0f},
        {"Constant", "Constant", 4.0f, 10.0f},
        {"Constant", "Cycle", 1.5f, 5.0f},
        {"Constant", "CycleOffset", 1.5f, 15.0f},
        {"Constant", "CycleOffset", 3.25f, 32.5f},
        {"Constant", "Oscillate", 1.25f, 7.5f},   // odd repetition: mirrored
        {"Constant", "Oscillate", 2.25f, 2.5f},   // even: not mirrored
        {"Cycle", "Constant", -1.0f, 10.0f},      // a whole length back lands one cycle further
        {"Cycle", "Constant", -0.5f, 5.0f},
        {"Oscillate", "Constant", -0.25f, 2.5f},  // cycle -1 is odd
        {"Linear", "Linear", 2.0f, 20.0f},
        {"Linear", "Linear", -1.0f, 10.0f},       // the first key's tangentIn is the negated slope
        {"Bogus", "Bogus", 5.0f, 10.0f},          // unknown words are Constant
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pre << "/" << c.post << " at " << c.x);
        std::unique_ptr<Curve> curve = rampWithLoops(c.pre, c.post);
        // A fatal check, because the next line dereferences the curve.
        ASSERT_TRUE(curve);
        EXPECT_FLOAT_EQ(curve->evaluate(c.x), c.expected);
    }
}

// The two segments have slopes 10 / 1 = 10 and (6 - 10) / 2 = -2. tangentOut holds the slope of
// the segment leaving a key, and tangentIn the negated slope of the one arriving. The end keys
// lack a neighbour on one side, so the first borrows its leaving segment (-10) and the last its
// arriving one (-2).
TEST(Curve, LinearTangentsHoldSlopes)
{
    LinearCurve curve;
    curve.addCurveKey(CurveKey(0.0f, 0.0f));
    curve.addCurveKey(CurveKey(1.0f, 10.0f));
    curve.addCurveKey(CurveKey(3.0f, 6.0f));
    curve.computeTangents();
    EXPECT_FLOAT_EQ(curve.getKey(0).tangentOut, 10.0f);
    EXPECT_FLOAT_EQ(curve.getKey(0).tangentIn, -10.0f);
    EXPECT_FLOAT_EQ(curve.getKey(1).tangentIn, -10.0f);
    EXPECT_FLOAT_EQ(curve.getKey(1).tangentOut, -2.0f);
    EXPECT_FLOAT_EQ(curve.getKey(2).tangentIn, 2.0f);
    EXPECT_FLOAT_EQ(curve.getKey(2).tangentOut, -2.0f);
    EXPECT_FLOAT_EQ(curve.getLength(), 3.0f);
    EXPECT_FLOAT_EQ(curve.getInvLength(), 1.0f / 3.0f);
}

TEST(Curve, KeysOutOfOrderAreRefused)
{
    LinearCurve curve;
    curve.addCurveKey(CurveKey(0.0f, 0.0f));
    curve.addCurveKey(CurveKey(1.0f, 1.0f));
    // An equal position is refused just like a smaller one, so positions rise strictly and no
    // segment has zero length. The return values are checked inside the capture, which also
    // collects the message compared below.
    std::string const err = captureStderr([&] {
        EXPECT_FALSE(curve.addCurveKey(CurveKey(1.0f, 5.0f)));
        EXPECT_FALSE(curve.addCurveKey(CurveKey(0.5f, 5.0f)));
    });
    EXPECT_NE(err.find("ERROR!  keys must be added in order! last is [1.000000] and new is [1.000000]"),
              std::string::npos);
    // A refused key must leave the curve untouched: evaluating at 1 still gives 1, not the 5 of
    // the rejected keys.
    EXPECT_EQ(curve.getKeyCount(), 2u);
    EXPECT_FLOAT_EQ(curve.evaluate(1.0f), 1.0f);
}

TEST(Curve, HermiteFileWithSmoothAndStepKeys)
{
    // With zero tangents the Hermite blend between 0 and 1 is 3t² - 2t³. At 0.25 that is 0.1875 -
    // 0.03125 = 0.15625, where a straight line would give 0.25.
    std::unique_ptr<Curve> smooth = fromXml(hermiteFile("0 0 0 0 Smooth 1 1 0 0 Smooth"));
    ASSERT_TRUE(smooth);
    EXPECT_EQ(smooth->getKind(), Curve::Kind_Hermite);
    EXPECT_FLOAT_EQ(smooth->evaluate(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(smooth->evaluate(0.25f), 0.15625f);

    // A Step key holds its own value until the next key's position is reached, so 0.99 still reads
    // 0 and the jump comes exactly at 1.
    std::unique_ptr<Curve> step = fromXml(hermiteFile("0 0 0 0 Step 1 1 0 0 Smooth"));
    ASSERT_TRUE(step);
    EXPECT_FLOAT_EQ(step->evaluate(0.99f), 0.0f);
    EXPECT_FLOAT_EQ(step->evaluate(1.0f), 1.0f);

    // Words are split at each single space, so a line break stays in its word:
    // "Step\n" is no step word.
    std::unique_ptr<Curve> wrapped = fromXml(hermiteFile("0 0 0 0 Step\n 1 1 0 0 Smooth"));
    ASSERT_TRUE(wrapped);
    // The line break is followed by a space, so the word count is unchanged and both keys are
    // still read. The unknown continuity word falls back to Smooth.
    ASSERT_EQ(wrapped->getKeyCount(), 2u);
    EXPECT_EQ(wrapped->getKey(0).continuity, CurveContinuity_Smooth);
    EXPECT_FLOAT_EQ(wrapped->evaluate(0.5f), 0.5f);
    // Two spaces make an empty word, which shifts the words after it: the second
    // key reads position 0 and is refused.
    std::unique_ptr<Curve> shifted;
    // The second group of five becomes an empty word, 1, 1, 0 and 0. The empty word reads as
    // position 0, which repeats the first key's position, and the final Smooth is left over
    // without forming a key.
    std::string const err =
        captureStderr([&] { shifted = fromXml(hermiteFile("0 0 0 0 Smooth  1 1 0 0 Smooth")); });
    ASSERT_TRUE(shifted);
    EXPECT_EQ(shifted->getKeyCount(), 1u);
    EXPECT_NE(err.find("keys must be added in order"), std::string::npos);

    std::unique_ptr<Curve> loops = fromXml(
        "<XnaContent><Asset Type=\"Framework:Curve\"><PreLoop>Oscillate</PreLoop><PostLoop>CycleOffset</PostLoop>"
        "<Keys>0 0 1 1 Smooth 2 4 1 1 Smooth 9</Keys></Asset></XnaContent>");
    ASSERT_TRUE(loops);
    EXPECT_EQ(loops->getPreLoop(), CurveLoopType_Oscillate);
    EXPECT_EQ(loops->getPostLoop(), CurveLoopType_CycleOffset);
    EXPECT_EQ(loops->getKeyCount(), 2u);  // the stray ninth word is no key
    // The straight slope between these keys is 4 / 2 = 2, so a tangent of 1 shows that loading a
    // Hermite file does not recompute tangents.
    EXPECT_FLOAT_EQ(loops->getKey(0).tangentOut, 1.0f);  // tangents as written
}

TEST(Curve, ValueRangesOverKeysAndTangents)
{
    // The first key's tangents lie outside every range and must not count.
    HermiteCurve curve;
    curve.addCurveKey(CurveKey(1.0f, 2.0f, -50.0f, 50.0f));
    curve.addCurveKey(CurveKey(3.0f, 5.0f, -1.0f, 7.0f));
    curve.addCurveKey(CurveKey(4.0f, 0.5f, 0.0f, 1.0f));
    // Key values 2, 5 and 0.5 span 0.5 to 5. Counting the tangents of the second and third keys
    // widens that to -1 and 7, while the first key's -50 and 50 would show up as the limits if
    // they were included.
    struct Case {
        char const* what;
        CompressionRecord range;
        float min, max;
    } const cases[] = {
        {"non-time values", curve.getMinMaxNonTimeValue(), -1.0f, 7.0f},
        {"key values", curve.getMinMaxKeyValue(), 0.5f, 5.0f},
        {"key positions", curve.getMinMaxKeyPosition(), 1.0f, 4.0f},
    };
    for (Case const& c : cases) {
        EXPECT_FLOAT_EQ(c.range.min, c.min) << c.what;
        EXPECT_FLOAT_EQ(c.range.max, c.max) << c.what;
    }
}

TEST(Curve, HermiteFileWithoutAnAssetIsAnEmptyCurve)
{
    // An XnaContent root is enough to choose the Hermite kind. With no Asset inside, the result is
    // a curve without keys rather than null, so callers must not take a non-null result as proof
    // of keys.
    std::unique_ptr<Curve> curve = fromXml("<XnaContent><Curve/></XnaContent>");
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->getKind(), Curve::Kind_Hermite);
    EXPECT_EQ(curve->getKeyCount(), 0u);
    EXPECT_EQ(curve->evaluate(1.0f), 0.0f);
}

TEST(Curve, HermiteFileOfAnotherAssetTypeIsNoCurve)
{
    // An Asset that is present but of the wrong type is rejected outright, unlike a missing Asset,
    // which gives an empty curve. The message names the type that was found.
    std::string err = captureStderr([] { EXPECT_FALSE(fromXml(hermiteFile("0 0 0 0 Smooth", "Framework:Texture"))); });
    EXPECT_NE(err.find("ERROR!  XML is not Curve asset type!  It is Framework:Texture."), std::string::npos);
    // A missing Type attribute also yields null, even though the keys inside are well formed, and
    // it is reported with a different message.
    err = captureStderr([] {
        EXPECT_FALSE(fromXml("<XnaContent><Asset><Keys>0 0 0 0 Smooth</Keys></Asset></XnaContent>"));
    });
    EXPECT_NE(err.find("node does not have 'Type' attribute"), std::string::npos);
}

TEST(Curve, RootsThatNameNoCurveGiveNothing)
{
    EXPECT_FALSE(Curve::loadFromXml(nullptr));
    // The root name counts as well as the type: linear is a known type, but not on an Animation
    // element.
    EXPECT_FALSE(fromXml("<Animation type=\"linear\"/>"));
    EXPECT_FALSE(fromXml("<Curve type=\"spline\"/>"));
    EXPECT_FALSE(fromXml("<Curve/>"));
    // The type word matches whatever its letter case, and a known type without any keys still
    // produces a curve.
    std::unique_ptr<Curve> empty = fromXml("<Curve type=\"BEZIER\"/>");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->getKind(), Curve::Kind_Bezier);
    EXPECT_EQ(empty->getKeyCount(), 0u);
}

TEST(Curve, TweenedKeysEaseTheirSegment)
{
    struct Case {
        char const* attributes;
        float at;
        float expected;
    };
    // The tween on a key shapes the segment that leaves it, here from 0 to 10. Quadratic at the
    // middle gives 10 × 0.5² = 2.5 easing in and 10 × (1 - 0.5²) = 7.5 easing out. Dual cubic with
    // -2 eases in over the first half: 5 × (2 × 0.25)³ = 0.625.
    Case const cases[] = {
        {"tween=\"quadratic\" tweenValue=\"-1\"", 0.5f, 2.5f},  // ease in
        {"tween=\"quadratic\" tweenValue=\"1\"", 0.5f, 7.5f},   // ease out
        {"tween=\"quadratic\" tweenValue=\"0.7\"", 0.5f, 5.0f}, // truncates to 0: linear
        {"tween=\"dual cubic\" tweenValue=\"-2\"", 0.25f, 0.625f},
        {"", 0.5f, 5.0f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.attributes);
        std::unique_ptr<Curve> curve = fromXml(std::string("<Curve type=\"TweenedLinear\"><Keys><Key position=\"0\" "
                                                           "value=\"0\" ") +
                                               c.attributes + "/><Key position=\"1\" value=\"10\"/></Keys></Curve>");
        ASSERT_TRUE(curve);
        EXPECT_FLOAT_EQ(curve->evaluate(c.at), c.expected);
    }
}

TEST(Curve, TweenedCurveAcrossSeveralSegmentsAndCycleOffset)
{
    // The keys make segments 0 to 2 and 2 to 3, eased by the tween of the key each starts from.
    // The last key's quintic tween has no segment to shape.
    TweenedLinearCurve curve;
    curve.addCurveKey(CurveKey(0.0f, 0.0f), Tweens::linearTween);
    curve.addCurveKey(CurveKey(2.0f, 10.0f), Tweens::cubicEaseIn);
    curve.addCurveKey(CurveKey(3.0f, 20.0f), Tweens::quinticEaseOut);
    curve.setPostLoop(CurveLoopType_CycleOffset);
    EXPECT_FLOAT_EQ(curve.evaluate(1.0f), 5.0f);
    EXPECT_FLOAT_EQ(curve.evaluate(2.5f), 11.25f);  // 10 + 10 × 0.5³
    EXPECT_FLOAT_EQ(curve.evaluate(3.0f), 20.0f);
    // The keys span 3, so 4 wraps to 1, where the value is 5. One cycle's rise of 20 is added,
    // giving 25.
    EXPECT_FLOAT_EQ(curve.evaluate(4.0f), 25.0f);   // the shift is added in this kind too
    EXPECT_FLOAT_EQ(curve.getDuration(1).change, 10.0f);
    EXPECT_FLOAT_EQ(curve.getDuration(1).duration, 1.0f);
    // No segment starts at the last key, so its entry holds no change, with a duration of 1 rather
    // than 0.
    EXPECT_FLOAT_EQ(curve.getDuration(2).change, 0.0f);
    EXPECT_FLOAT_EQ(curve.getDuration(2).duration, 1.0f);
}

TEST(Curve, BezierFollowsHandlesAndRangesCoverThem)
{
    std::unique_ptr<Curve> curve = fromXml(
        "<Curve type=\"bezier\"><PostLoop value=\"Cycle\"/><Keys>"
        "<Key position=\"0\" value=\"0\" handle_left=\"-0.5 0\" handle_right=\"0.25 8\"/>"
        "<Key position=\"1\" value=\"4\" handle_left=\"0.75 -2\" handle_right=\"junk\"/>"
        "</Keys></Curve>");
    ASSERT_TRUE(curve);
    ASSERT_EQ(curve->getKeyCount(), 2u);
    // Handles are absolute points written as x and y separated by a space, not offsets from the
    // key. Text that cannot be read becomes (0, 0) and the key is kept.
    EXPECT_EQ(BezierCurve::rightHandle(curve->getKey(0)), Vector2(0.25f, 8.0f));
    EXPECT_EQ(BezierCurve::rightHandle(curve->getKey(1)), Vector2(0.0f, 0.0f));
    // y at t = 0.5: (0 + 3 × 8 + 3 × (-2) + 4) / 8.
    EXPECT_FLOAT_EQ(curve->evaluate(0.5f), 2.75f);
    // Cycle wraps 1.5 back to 0.5 over the length of 1. In x the curve also passes 0.5 at t = 0.5,
    // since (0 + 3 × 0.25 + 3 × 0.75 + 1) / 8 = 0.5.
    EXPECT_FLOAT_EQ(curve->evaluate(1.5f), 2.75f);

    // The minimum comes from the second key's left handle and the maximum from its value. If the
    // first key's right handle counted, the maximum would be 8.
    CompressionRecord const values = curve->getMinMaxNonTimeValue();
    EXPECT_FLOAT_EQ(values.min, -2.0f);  // the first key's handles do not count
    EXPECT_FLOAT_EQ(values.max, 4.0f);
    CompressionRecord const positions = curve->getMinMaxKeyPosition();
    EXPECT_FLOAT_EQ(positions.min, 0.0f);
    EXPECT_FLOAT_EQ(positions.max, 1.0f);
}

TEST(Curve, UnreadableNumbersReadAsZero)
{
    // A missing position reads as 0 just as unreadable text does. That makes the second key a
    // repeat of position 0, so key 1 below is the third element, whose value word also reads as 0.
    std::unique_ptr<Curve> curve = fromXml(
        "<Curve type=\"linear\"><Keys><Key value=\"3\"/><Key position=\"x\" value=\"4\"/>"
        "<Key position=\"2\" value=\"nope\"/></Keys></Curve>");
    ASSERT_TRUE(curve);
    ASSERT_EQ(curve->getKeyCount(), 2u);  // the second key (position 0 again) is refused
    EXPECT_FLOAT_EQ(curve->getKey(0).value, 3.0f);
    EXPECT_FLOAT_EQ(curve->getKey(1).value, 0.0f);
}

TEST(CurveWriting, SizesPerLayout)
{
    LinearCurve plain;
    TweenedLinearCurve tweened;
    for (int i = 0; i < 3; ++i) {
        plain.addCurveKey(CurveKey(float(i), float(i)));
        tweened.addCurveKey(CurveKey(float(i), float(i)), Tweens::linearTween);
    }
    struct Case {
        unsigned flags;
        unsigned plain;
        unsigned tweened;
    };
    // The compressed layouts take 4 bytes plus a fixed size per key: flags 5 need 4 + 3 × 2 = 10,
    // flags 1 need 4 + 3 × 5 = 19. A tweened curve adds one byte per key, 3 here. Flags 8 select
    // no key layout, so the plain size is 0 and the tween bytes alone remain.
    Case const cases[] = {{0, 92, 123}, {5, 10, 13}, {6, 16, 19}, {4, 28, 31}, {1, 19, 22}, {2, 31, 34}, {8, 0, 3}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(plain.getWriteSize(c.flags), c.plain);
        EXPECT_EQ(tweened.getWriteSize(c.flags), c.tweened);
        // Both curves write into this one buffer, so it is sized from the tweened curve, the
        // larger in each row.
        std::vector<char> buffer(c.tweened + 1);
        CompressionRecord const range = {0.0f, 2.0f};
        // The byte count returned by the write has to agree with getWriteSize, because callers
        // allocate from the latter.
        EXPECT_EQ(plain.writeToBuffer(buffer.data(), c.flags, range, range), c.plain);
        EXPECT_EQ(tweened.writeToBuffer(buffer.data(), c.flags, range, range), c.tweened);
    }
}

TEST(CurveWriting, CodesRoundAndClampPerLayout)
{
    LinearCurve curve;
    curve.addCurveKey(CurveKey(0.0f, 254.6f));
    curve.addCurveKey(CurveKey(1.0f, 300.0f));
    curve.addCurveKey(CurveKey(2.0f, -0.2f));
    // A range of 255 makes one 8-bit step equal 1, so a code is simply the rounded value. Four
    // count bytes come first, then position and value codes in turn, which puts the values at
    // bytes 5, 7 and 9.
    CompressionRecord const range = {0.0f, 255.0f};

    std::vector<unsigned char> buffer(64);
    char* out = reinterpret_cast<char*>(buffer.data());
    ASSERT_EQ(curve.writeToBuffer(out, CCF_8BIT | CCF_POSITION_AND_VALUE, range, range), 10u);
    EXPECT_EQ(buffer[5], 255);  // 254.6 rounds up
    EXPECT_EQ(buffer[7], 255);  // 300 clamps
    EXPECT_EQ(buffer[9], 0);    // -0.2 clamps to 0

    // The full-key layout wraps instead of clamping: -0.2 rounds to -1, low byte 255.
    LinearCurve negative;
    negative.addCurveKey(CurveKey(0.0f, -0.2f));
    // A single full key takes 4 + 5 = 9 bytes, with its value code again right after the position
    // code at byte 5.
    ASSERT_EQ(negative.writeToBuffer(out, CCF_8BIT, range, range), 9u);
    EXPECT_EQ(buffer[5], 255);
}

TEST(CurveReading, DecodesCodesOntoTheRanges)
{
    // Codes map linearly, code 0 to the minimum and the highest code to the maximum. Position code
    // 128 therefore gives -1 + 4 × 128 / 255, about 1.008, not the exact middle 1.
    CompressionRecord const positions = {-1.0f, 3.0f};
    CompressionRecord const values = {10.0f, 20.0f};
    // Key count 3; codes (0, 0), (128, 255), (255, 128) on 8 bits.
    unsigned char const bytes8[] = {3, 0, 0, 0, 0, 0, 128, 255, 255, 128};
    CurveBinaryReader in8(reinterpret_cast<char const*>(bytes8), sizeof bytes8);
    LinearCurve curve8(in8, CCF_8BIT | CCF_POSITION_AND_VALUE, positions, values);
    ASSERT_FALSE(in8.failed());
    // Three keys of two bytes after the four count bytes use up all 10 bytes. A leftover would
    // mean that reader and layout disagree on the key size.
    ASSERT_TRUE(in8.atEnd());
    ASSERT_EQ(curve8.getKeyCount(), 3u);
    EXPECT_FLOAT_EQ(curve8.getKey(0).position, -1.0f);
    EXPECT_FLOAT_EQ(curve8.getKey(0).value, 10.0f);
    EXPECT_FLOAT_EQ(curve8.getKey(1).position, -1.0f + 4.0f * 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(curve8.getKey(1).value, 20.0f);
    EXPECT_FLOAT_EQ(curve8.getKey(2).position, 3.0f);
    EXPECT_EQ(curve8.getPreLoop(), CurveLoopType_Constant);
    // Reading this layout leaves the length at 0 although the positions span 4, so code that needs
    // the length must not rely on it after such a load.
    EXPECT_EQ(curve8.getLength(), 0.0f);

    // The highest 16-bit code is 65535. Codes of all zeros or all ones read the same in either
    // byte order, so the values do not depend on it.
    unsigned char const bytes16[] = {2, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0};
    CurveBinaryReader in16(reinterpret_cast<char const*>(bytes16), sizeof bytes16);
    LinearCurve curve16(in16, CCF_16BIT | CCF_POSITION_AND_VALUE, positions, values);
    ASSERT_TRUE(in16.atEnd());
    EXPECT_FLOAT_EQ(curve16.getKey(0).position, -1.0f);
    EXPECT_FLOAT_EQ(curve16.getKey(0).value, 20.0f);
    EXPECT_FLOAT_EQ(curve16.getKey(1).position, 3.0f);
    EXPECT_FLOAT_EQ(curve16.getKey(1).value, 10.0f);
}

TEST(CurveReading, EveryKindAndLayoutRoundTrips)
{
    TweenedLinearCurve tweened;
    tweened.addCurveKey(CurveKey(0.0f, 0.0f), Tweens::quarticEaseOutIn);
    tweened.addCurveKey(CurveKey(0.5f, 2.0f), Tweens::cubicEaseOut);
    tweened.addCurveKey(CurveKey(2.0f, -1.0f), Tweens::linearTween);
    tweened.setPostLoop(CurveLoopType_Cycle);

    BezierCurve bezier;
    bezier.addCurveKey(BezierCurve::makeKey(0.0f, 0.0f, Vector2(-0.2f, 0.0f), Vector2(0.3f, 1.5f)));
    bezier.addCurveKey(BezierCurve::makeKey(2.0f, 1.0f, Vector2(1.7f, -0.5f), Vector2(2.2f, 1.0f)));

    HermiteCurve hermite;
    hermite.addCurveKey(CurveKey(0.0f, 1.0f, 0.5f, 0.5f, CurveContinuity_Step));
    hermite.addCurveKey(CurveKey(2.0f, 0.0f, -1.0f, -1.0f));

    // These pointers refer to the local curves above, which outlive both loops.
    Curve const* curves[] = {&tweened, &bezier, &hermite};
    for (Curve const* original : curves) {
        CompressionRecord const positions = original->getMinMaxKeyPosition();
        CompressionRecord const values = original->getMinMaxNonTimeValue();
        // Flags 0 is the full body, 1 and 2 store whole keys in 8 or 16 bits, 4 stores positions
        // and values uncompressed, and 5 and 6 store them as codes.
        for (unsigned flags : {0u, 1u, 2u, 4u, 5u, 6u}) {
            SCOPED_TRACE(testing::Message() << "kind " << original->getKind() << " flags " << flags);
            std::vector<char> buffer(original->getWriteSize(flags));
            ASSERT_EQ(original->writeToBuffer(buffer.data(), flags, positions, values), buffer.size());

            CurveBinaryReader in(buffer.data(), buffer.size());
            std::unique_ptr<Curve> copy;
            // The test picks the constructor from the original's kind. Flags 0 uses the form
            // without layout and ranges, because the full body needs neither.
            switch (original->getKind()) {
            case Curve::Kind_TweenedLinear:
                copy.reset(flags == 0 ? new TweenedLinearCurve(in) : new TweenedLinearCurve(in, flags, positions, values));
                break;
            case Curve::Kind_Bezier:
                copy.reset(flags == 0 ? new BezierCurve(in) : new BezierCurve(in, flags, positions, values));
                break;
            default:
                copy.reset(flags == 0 ? new HermiteCurve(in) : new HermiteCurve(in, flags, positions, values));
                break;
            }
            ASSERT_FALSE(in.failed());
            EXPECT_TRUE(in.atEnd());
            ASSERT_EQ(copy->getKeyCount(), original->getKeyCount());
            // Coding loses up to half a step per number, so 8 bits need a wider tolerance than 16.
            // Flags 0 and 4 write no codes, and their copies must match exactly.
            float const tolerance = (flags & CCF_8BIT) ? 0.12f : ((flags & CCF_16BIT) ? 4e-3f : 0.0f);
            if (flags & CCF_POSITION_AND_VALUE) {
                // Only positions and values travel in this layout.
                for (unsigned k = 0; k < copy->getKeyCount(); ++k) {
                    EXPECT_NEAR(copy->getKey(k).position, original->getKey(k).position, tolerance);
                    EXPECT_NEAR(copy->getKey(k).value, original->getKey(k).value, tolerance);
                    EXPECT_EQ(copy->getKey(k).tangentIn, 0.0f);
                }
            } else {
                // Compressed bodies carry no loop rules: compare inside the keys only.
                float const from = flags == 0 ? -0.5f : 0.0f;
                float const to = flags == 0 ? 2.5f : 2.0f;
                // Steps of 0.125 are exact in binary, so the samples land precisely on the key
                // positions 0, 0.5 and 2, where a step or a tween changes over.
                for (float x = from; x <= to; x += 0.125f) {
                    EXPECT_NEAR(copy->evaluate(x), original->evaluate(x), tolerance) << x;
                }
            }
            EXPECT_EQ(copy->getPostLoop(), flags == 0 ? original->getPostLoop() : 0);
        }
    }
}

TEST(CurveReading, ShortOrOversizedBodiesFailWithoutKeys)
{
    LinearCurve source;
    source.addCurveKey(CurveKey(0.0f, 1.0f));
    source.addCurveKey(CurveKey(1.0f, 2.0f));
    std::vector<char> body(source.getWriteSize(0));
    source.writeToBuffer(body.data());
    // Tries each length from 0 to one byte short. Even when the first key would fit completely,
    // the copy must end up with no keys rather than a partial set.
    for (size_t cut = 0; cut < body.size(); ++cut) {
        CurveBinaryReader in(body.data(), cut);
        LinearCurve copy(in);
        EXPECT_TRUE(in.failed()) << cut;
        EXPECT_EQ(copy.getKeyCount(), 0u) << cut;
    }
    // A key count far beyond the buffer is refused before anything is allocated.
    unsigned char const huge[] = {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3};
    // The count reads as 4294967295. Multiplied by a key size it no longer fits in 32 bits, so a
    // size check done in that width would see a much smaller wrapped number.
    for (unsigned flags : {0u, 1u, 2u, 4u, 5u}) {
        CurveBinaryReader in(reinterpret_cast<char const*>(huge), sizeof huge);
        CompressionRecord const range = {0.0f, 1.0f};
        std::unique_ptr<Curve> copy(flags == 0 ? new TweenedLinearCurve(in)
                                               : new TweenedLinearCurve(in, flags, range, range));
        EXPECT_TRUE(in.failed()) << flags;
        EXPECT_EQ(copy->getKeyCount(), 0u);
    }
}
