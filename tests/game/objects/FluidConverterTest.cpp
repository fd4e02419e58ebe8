// The fluid converter: its fluid list and keys, the handle's swing, and the
// "OUT"/"IN" hand-over between the fluid sprites.
#include "game/objects/FluidConverter.h"

#include "ObjectTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using Ostra::Property;
using Ostra::PropertyList;
using Ostra::Sprite;
using Ostra::Vector2;
using Tarrow::FluidConverter;

namespace {

// Simulated time per update, sixty updates to a second. The step counts in the tests follow from
// it: a 0.1 s animation lasts about 6 steps, and 120 steps cover two seconds.
float const kStep = 1.0f / 60.0f;

// Checks the constructor alone, before setProperties or init has run. The fluid sprites start at
// -1, which is no valid index, while the handle starts at 0, which is the first sprite.
TEST(FluidConverter, KindAndDefaults)
{
    FluidConverter converter(Vector2(0, 0), 0.0f, Vector2(1, 1));
    EXPECT_EQ(converter.mType, Tarrow::KIND_FLUID_CONVERTER);
    EXPECT_FALSE(converter.mActive);
    EXPECT_FALSE(converter.mInteractive);
    EXPECT_EQ(converter.mConverterType, FluidConverter::CONVERTER_STATIC);
    EXPECT_EQ(converter.mHandleSprite, 0);
    for (int sprite : converter.mFluidSprites) {
        EXPECT_EQ(sprite, -1);
    }
}

// Runs a table of key sets through setProperties and compares the resulting list and starting
// position. The rows also mix the spellings "BlackOoze" and "blackooze", so matching must not
// depend on letter case.
TEST(FluidConverter, FluidListKeys)
{
    struct Case {
        char const* what;
        std::vector<std::pair<char const*, char const*>> keys;
        std::vector<TC::FluidType> types;
        // Position within types, not a fluid type value.
        int current;
    };
    // In the gap row, keys 0 and 1 are read and key 2 is absent, so reading ends there and
    // "FluidType3" is dropped: two entries, not three. In the starting-type row, water sits second
    // in the list, which gives index 1.
    Case const cases[] = {
        {"nothing given offers water", {}, {TC::FT_WATER}, 0},
        {"a single type", {{"FluidType", "BlackOoze"}}, {TC::FT_BLACK_OOZE}, 0},
        {"a list wins over the single key",
         {{"FluidType", "steam"}, {"FluidType0", "water"}, {"FluidType1", "blackooze"}},
         {TC::FT_WATER, TC::FT_BLACK_OOZE},
         0},
        {"the list stops at the first gap",
         {{"FluidType0", "steam"}, {"FluidType1", "water"}, {"FluidType3", "blackooze"}},
         {TC::FT_STEAM, TC::FT_WATER},
         0},
        {"starting type found in the list",
         {{"FluidType0", "steam"}, {"FluidType1", "water"}, {"StartingFluidType", "water"}},
         {TC::FT_STEAM, TC::FT_WATER},
         1},
        {"starting type missing from the list keeps the first",
         {{"FluidType0", "steam"}, {"FluidType1", "water"}, {"StartingFluidType", "blackooze"}},
         {TC::FT_STEAM, TC::FT_WATER},
         0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh converter for every row keeps the list and index of the previous row from
        // leaking into this one.
        FluidConverter converter(Vector2(0, 0), 0.0f, Vector2(1, 1));
        PropertyList list;
        for (auto const& key : c.keys) {
            list.setValueForKey(key.first, key.second);
        }
        converter.setProperties(list);
        EXPECT_EQ(converter.mFluidTypes, c.types);
        EXPECT_EQ(converter.mCurrentIndex, c.current);
        // Ties the accessor to the index: it has to return the list entry at mCurrentIndex, not
        // merely the first one.
        EXPECT_EQ(converter.getCurrentFluidType(), c.types[size_t(c.current)]);
    }
}

// Sets a three-entry list and then a one-entry list, as when an object's own properties follow its
// defaults. The second list must replace the first as a whole. If only "FluidType0" were
// overwritten, the merged properties would describe water, water, black ooze instead of water
// alone.
TEST(FluidConverter, ALaterListReplacesTheEarlierOneInTheMergedCopy)
{
    FluidConverter converter(Vector2(0, 0), 0.0f, Vector2(1, 1));
    PropertyList defaults;
    defaults.setValueForKey("FluidType0", "steam");
    defaults.setValueForKey("FluidType1", "water");
    defaults.setValueForKey("FluidType2", "blackooze");
    converter.setProperties(defaults);
    PropertyList instance;
    instance.setValueForKey("FluidType0", "water");
    converter.setProperties(instance);

    EXPECT_EQ(converter.mFluidTypes, std::vector<TC::FluidType>{TC::FT_WATER});
    EXPECT_EQ(converter.mProperties.stringForKey("FluidType0"), "water");
    EXPECT_FALSE(converter.mProperties.keyExists("FluidType1"));
    EXPECT_FALSE(converter.mProperties.keyExists("FluidType2"));
}

// Covers the converter type text, which is accepted in any of the capitalisations used here, and
// the sprite index keys. A dynamic converter also becomes interactive, whereas the default static
// one is not.
TEST(FluidConverter, ConverterTypeAndSpriteKeys)
{
    FluidConverter converter(Vector2(0, 0), 0.0f, Vector2(1, 1));
    PropertyList list;
    list.setValueForKey("ConverterType", "Dynamic");
    list.setValueForKey("SpriteIndexSteam", 3);
    list.setValueForKey("SpriteIndexWater", 1);
    list.setValueForKey("SpriteIndexBlackOoze", 2);
    list.setValueForKey("HandleSpriteIndex", 4);
    converter.setProperties(list);
    EXPECT_EQ(converter.mConverterType, FluidConverter::CONVERTER_DYNAMIC);
    EXPECT_TRUE(converter.mInteractive);
    // mFluidSprites is indexed by fluid type and holds sprite indices. The four values given
    // differ from one another, so a key stored in the wrong slot shows up.
    EXPECT_EQ(converter.mFluidSprites[TC::FT_STEAM], 3);
    EXPECT_EQ(converter.mFluidSprites[TC::FT_WATER], 1);
    EXPECT_EQ(converter.mFluidSprites[TC::FT_BLACK_OOZE], 2);
    EXPECT_EQ(converter.mHandleSprite, 4);

    PropertyList other;
    // The converter is already dynamic at this point, so falling back to the static default on
    // unknown text would be noticed.
    other.setValueForKey("ConverterType", "sideways");
    converter.setProperties(other);
    EXPECT_EQ(converter.mConverterType, FluidConverter::CONVERTER_DYNAMIC) << "unknown text changes nothing";
    other.setValueForKey("ConverterType", "STATIC");
    converter.setProperties(other);
    EXPECT_EQ(converter.mConverterType, FluidConverter::CONVERTER_STATIC);
}

// Converters loaded from a definition file whose fluid sprites have
// play-once "IN" and "OUT" animations of 0.1 s.
class FluidConverterLoadTest : public ObjectTest::ContentFixture {
protected:
    // Writes the two files that load() depends on. "IN" and "OUT" have one frame at 10 fps and
    // play once, so they finish after 0.1 s and can drive the hand-over; "IDLE" loops and has no
    // such end.
    void SetUp() override
    {
        ContentFixture::SetUp();
        mDir.write("/O/fluid.xml",
                   "<Sprite>"
                   "<Animation name=\"IDLE\" playbackMode=\"loop\" fps=\"10\" textureBasePath=\"/O/f/\" "
                   "atlas=\"/O/atlas.xml\"><Frame name=\"a.png\"/></Animation>"
                   "<Animation name=\"IN\" playbackMode=\"once\" fps=\"10\" textureBasePath=\"/O/f/\" "
                   "atlas=\"/O/atlas.xml\"><Frame name=\"a.png\"/></Animation>"
                   "<Animation name=\"OUT\" playbackMode=\"once\" fps=\"10\" textureBasePath=\"/O/f/\" "
                   "atlas=\"/O/atlas.xml\"><Frame name=\"b.png\"/></Animation>"
                   "</Sprite>");
        // Sprite 0 is the handle (one unit above the pivot), 1-3 the fluids.
        writeDefinition("/O/converter.hs",
                        "<Sprites>"
                        "<Sprite filename=\"/O/sprite.xml\" pos=\"0 1\" angle=\"0\" gridSize=\"1 1\"/>"
                        "<Sprite filename=\"/O/fluid.xml\" pos=\"0 0\" angle=\"0\" gridSize=\"1 1\"/>"
                        "<Sprite filename=\"/O/fluid.xml\" pos=\"0 0\" angle=\"0\" gridSize=\"1 1\"/>"
                        "<Sprite filename=\"/O/fluid.xml\" pos=\"0 0\" angle=\"0\" gridSize=\"1 1\"/>"
                        "</Sprites>");
    }

    // Takes the properties by value, so the sprite indices are added to a copy and the caller's
    // list stays as it was. Indices set by the caller are overwritten; a test that needs others
    // applies them with setProperties after loading.
    std::unique_ptr<FluidConverter> load(PropertyList properties)
    {
        properties.setValueForKey("SpriteIndexSteam", 1);
        properties.setValueForKey("SpriteIndexWater", 2);
        properties.setValueForKey("SpriteIndexBlackOoze", 3);
        properties.setValueForKey("HandleSpriteIndex", 0);
        auto converter = std::make_unique<FluidConverter>(Vector2(0, 0), 0.0f, Vector2(1, 1));
        ObjectTest::LoadRecord record;
        converter->init("/O/converter.hs", properties, record.callback());
        // The callback must have run exactly once by the time init returns. EXPECT is used because
        // ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(record.calls.size(), 1u);
        return converter;
    }

    // Steps until the handle is idle again; the number of steps taken.
    int settle(FluidConverter& converter)
    {
        int steps = 0;
        // The limit of 600 steps, ten seconds of simulated time, turns a stuck handle into a test
        // failure instead of an endless loop. A handle that is already idle gives 0 steps.
        while (converter.mHandleState != FluidConverter::HANDLE_IDLE && steps < 600) {
            converter.update(kStep);
            ++steps;
        }
        EXPECT_LT(steps, 600) << "the handle never came back";
        return steps;
    }

    // Index 0 is the handle, 1 steam, 2 water and 3 black ooze, matching the indices set in
    // load(). The index is not checked, so it must lie within the loaded sprites.
    Sprite* sprite(FluidConverter& converter, int index)
    {
        return converter.mForegroundSprites[size_t(index)].sprite;
    }

    // Steam comes first and no starting type is given, so a converter with these properties begins
    // with steam at index 0 and has water next.
    static PropertyList dynamicSteamWater()
    {
        PropertyList list;
        list.setValueForKey("ConverterType", "dynamic");
        list.setValueForKey("FluidType0", "steam");
        list.setValueForKey("FluidType1", "water");
        return list;
    }
};

TEST_F(FluidConverterLoadTest, ShowsOnlyTheCurrentFluidComingIn)
{
    std::unique_ptr<FluidConverter> converter = load(dynamicSteamWater());
    EXPECT_EQ(converter->mHandleState, FluidConverter::HANDLE_NEW_SPRITE);
    EXPECT_TRUE(sprite(*converter, 1)->visible);
    EXPECT_EQ(sprite(*converter, 1)->getCurrentAnimation()->getName(), "IN");
    EXPECT_FALSE(sprite(*converter, 2)->visible);
    EXPECT_FALSE(sprite(*converter, 3)->visible);
    // The rest position comes from the handle's pos in the definition, one unit above the pivot.
    EXPECT_EQ(converter->mHandleRest, Vector2(0, 1));

    // Until "IN" has finished the handle cannot be pulled.
    converter->handleTouchDown(Vector2(0, 0));
    EXPECT_EQ(converter->mHandleState, FluidConverter::HANDLE_NEW_SPRITE);
    settle(*converter);
    EXPECT_EQ(converter->getCurrentFluidType(), TC::FT_STEAM);
}

// Follows one full cycle. A touch starts the pull, the end of the pull starts "OUT" on the steam
// sprite, and the end of "OUT" switches the type to water and shows the water sprite. The second
// pull goes past the end of the two-entry list and wraps to steam.
TEST_F(FluidConverterLoadTest, PullingTwiceCyclesSteamWaterSteam)
{
    std::unique_ptr<FluidConverter> converter = load(dynamicSteamWater());
    settle(*converter);

    converter->handleTouchDown(Vector2(0, 0));
    ASSERT_EQ(converter->mHandleState, FluidConverter::HANDLE_PULLED);
    // 150 degrees per second back: -75 degrees after half a second (30 steps).
    int steps = 0;
    // At 150 degrees per second a step turns the handle 2.5 degrees, so 75 degrees take 30 steps.
    // The limit of 100 only stops the loop if the pull does not end.
    while (converter->mHandleState == FluidConverter::HANDLE_PULLED && steps < 100) {
        converter->update(kStep);
        ++steps;
        // The state is tested again because the update just made may have ended the pull; the
        // checks inside apply to the pulled swing only.
        if (converter->mHandleState == FluidConverter::HANDLE_PULLED) {
            // The handle turns about the pivot, keeping its distance.
            Vector2 const at = sprite(*converter, 0)->getLocalPosition();
            EXPECT_NEAR(at.length(), 1.0f, 1e-4f);
            EXPECT_FLOAT_EQ(sprite(*converter, 0)->getLocalAngle(), converter->mHandleAngle);
        }
    }
    EXPECT_NEAR(steps, 30, 1);  // float steps may need one more
    EXPECT_EQ(converter->mHandleState, FluidConverter::HANDLE_RETURNING);
    EXPECT_EQ(sprite(*converter, 1)->getCurrentAnimation()->getName(), "OUT");
    EXPECT_EQ(converter->getCurrentFluidType(), TC::FT_STEAM) << "the type changes when OUT finishes";

    // A touch while the handle moves is ignored.
    converter->handleTouchDown(Vector2(0, 0));
    EXPECT_NE(converter->mHandleState, FluidConverter::HANDLE_PULLED);

    settle(*converter);
    EXPECT_EQ(converter->getCurrentFluidType(), TC::FT_WATER);
    EXPECT_FALSE(sprite(*converter, 1)->visible);
    EXPECT_TRUE(sprite(*converter, 2)->visible);
    // This comparison leaves practically no tolerance around zero, so the handle must land on its
    // rest angle exactly, without a remainder from the last step.
    EXPECT_FLOAT_EQ(converter->mHandleAngle, 0.0f);
    EXPECT_EQ(sprite(*converter, 0)->getLocalPosition(), Vector2(0, 1));

    converter->handleTouchDown(Vector2(0, 0));
    settle(*converter);
    EXPECT_EQ(converter->getCurrentFluidType(), TC::FT_STEAM);
}

TEST_F(FluidConverterLoadTest, StaticConverterIgnoresTouches)
{
    PropertyList list = dynamicSteamWater();
    list.setValueForKey("ConverterType", "static");
    std::unique_ptr<FluidConverter> converter = load(list);
    // Waits until "IN" has finished. Otherwise the touch would be refused for that reason alone,
    // and the test would pass for a dynamic converter as well.
    settle(*converter);
    converter->handleTouchDown(Vector2(0, 0));
    EXPECT_EQ(converter->mHandleState, FluidConverter::HANDLE_IDLE);
    // Two seconds are well beyond the half-second pull and the 0.1 s "OUT", so a change of type
    // set off by the touch would have shown by then.
    for (int i = 0; i < 120; ++i) {
        converter->update(kStep);
    }
    EXPECT_EQ(converter->getCurrentFluidType(), TC::FT_STEAM);
}

// The hand-over normally waits for "OUT" and "IN" to finish. Without a sprite there is no
// animation to wait for, yet the handle must still return to idle and the type must still advance.
TEST_F(FluidConverterLoadTest, MissingSpritesNeverLeaveTheHandleStuck)
{
    struct Case {
        char const* what;
        char const* steamSprite;  // value of "SpriteIndexSteam"
        char const* waterSprite;
    };
    // Only indices 0 to 3 exist, so 9 is past the end and -1 means none. On the first pull the
    // second row lacks the "OUT" sprite and the third the "IN" sprite; on the second pull, from
    // water back to steam, the roles swap.
    Case const cases[] = {
        {"no sprite for either type", "9", "-1"},
        {"no sprite for the current type", "9", "2"},
        {"no sprite for the next type", "1", "9"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        PropertyList list = dynamicSteamWater();
        std::unique_ptr<FluidConverter> converter = load(list);
        settle(*converter);
        PropertyList sprites;
        sprites.setValueForKey("SpriteIndexSteam", c.steamSprite);
        sprites.setValueForKey("SpriteIndexWater", c.waterSprite);
        sprites.setValueForKey("SpriteIndexBlackOoze", "-1");
        // These keys name no fluid types, and the steam and water list must survive the call: the
        // two pulls below still give water and then steam.
        converter->setProperties(sprites);
        converter->handleTouchDown(Vector2(0, 0));
        settle(*converter);
        EXPECT_EQ(converter->getCurrentFluidType(), TC::FT_WATER);
        converter->handleTouchDown(Vector2(0, 0));
        settle(*converter);
        EXPECT_EQ(converter->getCurrentFluidType(), TC::FT_STEAM);
    }
}

// Index 7 lies past the four loaded sprites, so there is no handle sprite to turn. The pull must
// still run through its states and change the fluid.
TEST_F(FluidConverterLoadTest, HandleIndexOutsideTheSpritesIsSkipped)
{
    PropertyList list = dynamicSteamWater();
    std::unique_ptr<FluidConverter> converter = load(list);
    PropertyList handle;
    handle.setValueForKey("HandleSpriteIndex", 7);
    converter->setProperties(handle);
    settle(*converter);
    converter->handleTouchDown(Vector2(0, 0));
    settle(*converter);
    EXPECT_EQ(converter->getCurrentFluidType(), TC::FT_WATER);
}

}  // namespace
