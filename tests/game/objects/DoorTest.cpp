// The door: the light panel filling from its inputs, tones, turning on,
// overflow, the show, opening and fading.
#include "game/objects/Door.h"
#include "game/objects/Generator.h"

#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/SpriteAnimation.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

using Ostra::Color;
using Ostra::PropertyList;
using Ostra::Vector2;
using Tarrow::Door;
using Tarrow::Generator;

namespace {

// Step counts below are sixtieths of a second; a light every third step is one each 0.05 s.
float const kStep = 1.0f / 60.0f;

// The animations carry names but no frames: the door tests look only at which one is current.
Ostra::Sprite* spriteWith(std::vector<std::string> const& names)
{
    auto* sprite = new Ostra::Sprite("test", Vector2(0, 0), 0.0f, Vector2(1, 1), 0);
    for (std::string const& name : names) {
        Ostra::SharedPtr<Ostra::SpriteAnimation> animation(new Ostra::SpriteAnimation());
        animation->setName(name);
        sprite->addAnimation(animation);
    }
    return sprite;
}

// A door that notes the one-shot sounds it plays.
class RecordingDoor : public Door {
public:
    // Placed away from the origin, so that a light position computed without the door's own offset
    // would fail.
    RecordingDoor() : Door(Vector2(10, 5), 0.0f, Vector2(1, 1)) {}
    std::vector<std::pair<int, float>> sounds;  // group, pitch

protected:
    // Replaces the base method, so nothing is actually played; the middle argument is dropped
    // because no test looks at it.
    void _playSound(int group, float, float pitch) override { sounds.push_back({group, pitch}); }
};

// A door with the door sprite (0), frame (1) and panel markers (2 at (1, 4), 3 at (5, -1)).
std::unique_ptr<RecordingDoor> makeDoor(bool markers = true)
{
    auto door = std::make_unique<RecordingDoor>();
    door->addSprite(spriteWith({"CLOSED", "OPEN"}), Vector2(0, 0), 0.0f, Vector2(1, 1), true,
                    Tarrow::InteractiveObject::DRAW_LAYER_MID);
    door->addSprite(spriteWith({"IDLE"}), Vector2(0, 0), 0.0f, Vector2(1, 1), true,
                    Tarrow::InteractiveObject::DRAW_LAYER_FRONT);
    door->addSprite(spriteWith({"IDLE"}), Vector2(1, 4), 0.0f, Vector2(1, 1), true,
                    Tarrow::InteractiveObject::DRAW_LAYER_FRONT);
    door->addSprite(spriteWith({"IDLE"}), Vector2(5, -1), 0.0f, Vector2(1, 1), true,
                    Tarrow::InteractiveObject::DRAW_LAYER_FRONT);
    PropertyList properties;
    // The indices count through mForegroundSprites, where the mid and front layers share one list
    // in the order they were added above.
    properties.setValueForKey("DoorSpriteIndex", 0);
    properties.setValueForKey("DoorFrameIndex", 1);
    // Without the two indices the marker sprites still exist, but the door does not know its
    // panel's corners.
    if (markers) {
        properties.setValueForKey("LightUpperLeft", 2);
        properties.setValueForKey("LightLowerRight", 3);
    }
    door->setProperties(properties);
    door->_initFinished();
    return door;
}

// Several fluids are given as one string with spaces between them, as in "steam blackooze".
std::unique_ptr<Generator> makeGenerator(char const* fluids = "water")
{
    auto generator = std::make_unique<Generator>(Vector2(0, 0), 0.0f, Vector2(1, 1));
    PropertyList properties;
    properties.setValueForKey("AllowedFluids", fluids);
    generator->setProperties(properties);
    return generator;
}

// Counts the lights that are showing, which is not mLitCount: once the show runs, 12 bits can be
// set while the filled count is 20.
int litBits(Door const& door)
{
    int lit = 0;
    for (bool bit : door.mLightBits) {
        lit += bit ? 1 : 0;
    }
    return lit;
}

TEST(Door, LoadingHidesTheMarkersAndClosesTheDoor)
{
    auto door = makeDoor();
    EXPECT_EQ(door->mType, Tarrow::KIND_DOOR);
    EXPECT_EQ(door->mForegroundSprites[0].sprite->getCurrentAnimation()->getName(), "CLOSED");
    EXPECT_FALSE(door->mForegroundSprites[2].sprite->visible);
    EXPECT_FALSE(door->mForegroundSprites[3].sprite->visible);
    EXPECT_EQ(door->mUpperLeftPosition, Vector2(1, 4));
    EXPECT_EQ(door->mLowerRightPosition, Vector2(5, -1));

    // Lights sit between the markers, a quarter wide and a fifth tall; the bottom row is shorter.
    Vector2 centre;
    Vector2 size;
    // The panel runs from (1, 4) to (5, -1), 4 wide and 5 tall, so a cell is 1 by 1. Light 0 is
    // the top left cell, with its centre half a cell in from the corner, at (11.5, 8.5) in the
    // world.
    door->lightGeometry(0, centre, size);
    EXPECT_NEAR(centre.X, 10 + 1 + 0.5f, 1e-5f);
    EXPECT_NEAR(centre.Y, 5 + 4 - 0.5f, 1e-5f);
    EXPECT_NEAR(size.X, 1.0f, 1e-5f);
    // Negative because the height is measured from the upper corner down to the lower one.
    EXPECT_NEAR(size.Y, -1.0f, 1e-5f);
    // Lights are numbered down each column: 19 is 3 * 5 + 4, the last column's bottom row, centred
    // at (14.5, 4.75) in the world.
    door->lightGeometry(19, centre, size);
    EXPECT_NEAR(centre.X, 10 + 1 + 3.5f, 1e-5f);
    EXPECT_NEAR(centre.Y, 5 + 4 - 4.25f, 1e-5f);
    EXPECT_NEAR(size.Y, -0.75f, 1e-5f);
}

// Columns fill from last to first, each from the top down. The 8th light to come on, u = 7, is in
// the second column filled and third in it: 2 * 5 + 2 = 12.
TEST(Door, LightingOrderFillsTheLastColumnFirst)
{
    std::vector<int> order;
    for (int u = 0; u < 20; ++u) {
        order.push_back(Door::lightingOrder(u));
    }
    EXPECT_EQ(order, (std::vector<int>{15, 16, 17, 18, 19, 10, 11, 12, 13, 14, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4}));
}

TEST(Door, OneInputLightsEveryThirdStepWithRisingTonesAndTurnsOnWhenFull)
{
    auto door = makeDoor();
    auto generator = makeGenerator();
    door->addGenerator(generator.get());
    // A single input has to supply all 20 lights; several inputs split them by integer division.
    ASSERT_EQ(door->mInputs[0].share, 20);

    // Exactly one particle for each light, so the door ends full with nothing left over.
    generator->addParticles(TC::FT_WATER, 20, 0.0f);
    std::vector<int> lightSteps;
    std::map<int, float> pitchAtLight;
    for (int step = 0; step < 80; ++step) {
        // Both values are taken before the update, so a light or a tone can be tied to the step
        // that caused it.
        int const before = door->mLitCount;
        size_t const sounds = door->sounds.size();
        // Holds up to and including the step that lights the last one: being full turns the door
        // on only in the update after that.
        EXPECT_FALSE(door->isOn()) << "step " << step;
        door->update(kStep);
        if (door->mLitCount != before) {
            lightSteps.push_back(step);
            // Without this check an older tone still at the back of the list would be booked for a
            // light that made none.
            if (door->sounds.size() > sounds) {
                pitchAtLight[door->mLitCount] = door->sounds.back().second;
            }
        }
        // Stops right at the 20th light, since the loop timer checked below would run on with
        // further updates. The 80 steps are only a cap; 20 lights at three steps each need about
        // 60.
        if (door->mLitCount == 20) {
            break;
        }
    }
    ASSERT_EQ(lightSteps.size(), 20u);
    for (size_t i = 1; i < lightSteps.size(); ++i) {
        EXPECT_EQ(lightSteps[i] - lightSteps[i - 1], 3);
    }
    // The pitch rises by 0.65 over the whole panel: 5 of 20 lights give 1 + 0.65 * 0.25 = 1.1625.
    EXPECT_NEAR(pitchAtLight[5], 1.1625f, 1e-5f);
    EXPECT_NEAR(pitchAtLight[10], 1.325f, 1e-5f);
    EXPECT_NEAR(pitchAtLight[15], 1.4875f, 1e-5f);
    EXPECT_EQ(pitchAtLight.count(20), 0u);  // the 20th light starts the loop instead of a tone
    EXPECT_FLOAT_EQ(door->mLoopKeepAlive, 0.25f - kStep);  // refreshed, then this step ran

    door->update(kStep);
    EXPECT_TRUE(door->isOn());
    // The show starts with the band pattern.
    EXPECT_EQ(litBits(*door), 12);
    EXPECT_TRUE(door->mLightBits[15]);
    EXPECT_FALSE(door->mLightBits[3]);
}

TEST(Door, ThreeInputsNeverShowMoreThanNineteenLights)
{
    auto door = makeDoor();
    std::vector<std::unique_ptr<Generator>> generators;
    for (int i = 0; i < 3; ++i) {
        generators.push_back(makeGenerator());
        door->addGenerator(generators.back().get());
    }
    // 20 / 3 rounds down to 6, so the three shares add up to 18 and not to the whole panel.
    for (Door::InputData const& input : door->mInputs) {
        EXPECT_EQ(input.share, 6);
    }
    for (auto& generator : generators) {
        generator->addParticles(TC::FT_WATER, 6, 0.0f);
    }
    // Over three seconds, far more than the panel needs to fill, so the count has settled.
    for (int step = 0; step < 200; ++step) {
        door->update(kStep);
    }
    EXPECT_EQ(door->mLitCount, 19);
    EXPECT_EQ(door->mFullTimer, 0.0f);  // never counted as full
    // The on flag compares the total lit count with each share.
    EXPECT_TRUE(door->isOn());
}

TEST(Door, DeliveriesWithinTwoSecondsOfFillingAreOverflow)
{
    auto door = makeDoor();
    auto generator = makeGenerator();
    door->addGenerator(generator.get());
    generator->addParticles(TC::FT_WATER, 20, 0.0f);
    // Ends only because the 20 particles cover the whole share; with fewer the loop would not
    // finish.
    while (door->mLitCount < 20) {
        door->update(kStep);
    }
    // The panel has no room left, so in the very next update all five count as overflow.
    generator->addParticles(TC::FT_WATER, 5, 0.0f);
    door->update(kStep);
    EXPECT_EQ(door->getOverflow(), 5);

    // 130 steps are about 2.17 s, just past the two seconds in which deliveries still count.
    for (int step = 0; step < 130; ++step) {
        door->update(kStep);
    }
    generator->addParticles(TC::FT_WATER, 7, 0.0f);
    door->update(kStep);
    // The later seven are not added; the total keeps the five from before.
    EXPECT_EQ(door->getOverflow(), 5);
}

TEST(Door, WithoutInputsItIsOnAtOnce)
{
    auto door = makeDoor();
    // With no inputs there is no share left to wait for, so a single update is enough.
    door->update(kStep);
    EXPECT_TRUE(door->isOn());
}

// The show's first tick from the band pattern (lights 0-2, 6-8, 12-14, 18,
// 19 and 15), for each "DoorAnimation".
TEST(Door, EachShowMovesTheBandPatternItsOwnWay)
{
    struct Case {
        char const* animation;
        std::vector<int> lit;  // after the first tick
    } const cases[] = {
        {"Blink", {}},
        {"BlinkAlt", {1, 3, 5, 7, 9, 11, 13, 15, 17, 19}},
        {"Pulse", {1, 2, 3, 7, 8, 9, 10, 13, 14, 15, 16, 19}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.animation);
        auto door = makeDoor();
        PropertyList show;
        show.setValueForKey("DoorAnimation", c.animation);
        // A second call after loading changes just the show; the sprite indices set earlier stay
        // in force.
        door->setProperties(show);
        door->update(kStep);  // no inputs: on at once, the band pattern is set
        ASSERT_TRUE(door->isOn());
        // A copy, because the updates below change the door's own bits.
        std::vector<bool> const pattern = door->mLightBits;
        ASSERT_EQ(litBits(*door), 12);
        // Stops at the first change, so the result is exactly one tick of the show. If nothing
        // moved within 12 steps, the band pattern itself would be compared and the case would
        // fail.
        for (int step = 0; step < 12 && door->mLightBits == pattern; ++step) {
            door->update(kStep);
        }
        std::vector<int> lit;
        for (size_t i = 0; i < door->mLightBits.size(); ++i) {
            if (door->mLightBits[i]) {
                lit.push_back(int(i));
            }
        }
        EXPECT_EQ(lit, c.lit);
    }
}

// Differs from a door without inputs: here an input waits for its share, no light can be placed,
// and so the door must stay off even though 20 particles arrived.
TEST(Door, WithoutMarkersNoLightComesOn)
{
    auto door = makeDoor(false);
    auto generator = makeGenerator();
    door->addGenerator(generator.get());
    generator->addParticles(TC::FT_WATER, 20, 0.0f);
    for (int step = 0; step < 100; ++step) {
        door->update(kStep);
    }
    EXPECT_EQ(door->mLitCount, 0);
    EXPECT_FALSE(door->isOn());
}

TEST(Door, MoreInputsThanLightsDoNotDivideByZero)
{
    auto door = makeDoor();
    std::vector<std::unique_ptr<Generator>> generators;
    for (int i = 0; i < 21; ++i) {
        generators.push_back(makeGenerator());
        door->addGenerator(generators.back().get());
    }
    // 20 / 21 rounds down to 0, the value that must not end up as a divisor.
    EXPECT_EQ(door->mInputs[0].share, 0);
    // Even with a share of 0, a particle from the last input still lights one light.
    generators[20]->addParticles(TC::FT_WATER, 1, 0.0f);
    for (int step = 0; step < 10; ++step) {
        door->update(kStep);
    }
    EXPECT_EQ(door->mLitCount, 1);
}

TEST(Door, LightColoursFollowTheLastInputsFluids)
{
    auto door = makeDoor();
    auto steam = makeGenerator("steam");
    // Steam alone selects the heat colours; adding an input that also takes black ooze switches
    // the whole panel to the cool ones.
    door->addGenerator(steam.get());
    EXPECT_EQ(door->mBottomColor, Door::COLOR_BOTTOM_HEAT);
    EXPECT_EQ(door->mTopColor, Door::COLOR_TOP_HEAT);
    auto mixed = makeGenerator("steam blackooze");
    door->addGenerator(mixed.get());
    EXPECT_EQ(door->mBottomColor, Door::COLOR_BOTTOM_COOL);
    EXPECT_EQ(door->getAcceptableFluids(), (std::set<TC::FluidType>{TC::FT_STEAM, TC::FT_BLACK_OOZE}));

    // Sets the bits by hand, so the colours can be read without filling the panel first.
    door->mLightBits.assign(20, true);
    // Lights 0 and 4 are the top and bottom of the first column, the two ends of the colour range.
    EXPECT_EQ(door->lightColor(0), Door::COLOR_TOP_COOL);
    EXPECT_EQ(door->lightColor(4), Door::COLOR_BOTTOM_COOL);
    door->mLightBits[7] = false;
    EXPECT_EQ(door->lightColor(7), Door::COLOR_OFF);
}

TEST(Door, FlashingBlinksEveryLightThenRestoresTheColours)
{
    auto door = makeDoor();
    auto generator = makeGenerator("steam");
    door->addGenerator(generator.get());
    door->flashAllLights(Color(255, 0, 0, 255), Color(0, 0, 255, 255), 2, false);
    // 31 steps are just over half a second, enough for the first blink to have begun.
    for (int step = 0; step < 31; ++step) {
        door->update(kStep);
    }
    // The first blink: lights on in flash colour 1 (all flashes left), a tone.
    EXPECT_EQ(litBits(*door), 20);
    // Flashing overwrites the panel's own colours, which is why they have to be put back at the
    // end.
    EXPECT_EQ(door->mTopColor, Color(255, 0, 0, 255));
    ASSERT_FALSE(door->sounds.empty());
    EXPECT_NEAR(door->sounds.back().second, 0.8f, 1e-5f);
    // Together with the first 31 this is about 2.07 s, by which time both flashes are over.
    for (int step = 0; step < 31 * 3; ++step) {
        door->update(kStep);
    }
    EXPECT_EQ(door->mFlashesLeft, 0);
    EXPECT_EQ(door->mTopColor, Door::COLOR_TOP_HEAT);
}

TEST(Door, OpensOnceAndFades)
{
    auto door = makeDoor();
    door->open();
    // The second call must change nothing: one sound is expected for the two.
    door->open();
    EXPECT_TRUE(door->mOpened);
    EXPECT_EQ(door->mForegroundSprites[0].sprite->getCurrentAnimation()->getName(), "OPEN");
    ASSERT_EQ(door->sounds.size(), 1u);
    EXPECT_EQ(door->sounds[0].first, 22);

    door->fadeDoor(false);
    // Half the brightness is gone after 0.25 s, so fading out takes half a second. All four
    // channels shrink together, 255 * 0.5 giving 127.
    door->update(0.25f);
    EXPECT_EQ(door->mForegroundSprites[1].sprite->colour, Color(127, 127, 127, 127));
    // Runs past the end of the fade; the level must stop at 0 and the state go back to idle.
    door->update(0.5f);
    EXPECT_EQ(door->mFadeState, 0);
    EXPECT_EQ(door->mForegroundSprites[1].sprite->colour, Color(0, 0, 0, 0));
    door->fadeDoor(true);
    // Fading in is four times slower: a full second reaches only half.
    door->update(1.0f);
    EXPECT_FLOAT_EQ(door->mFadeLevel, 0.5f);

    auto bare = std::make_unique<RecordingDoor>();
    bare->open();  // no door sprite: nothing
    EXPECT_FALSE(bare->mOpened);
}

}  // namespace
