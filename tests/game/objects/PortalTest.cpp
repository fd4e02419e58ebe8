// The portal: making its doors, opening them as they turn on, completing.
#include "game/objects/Door.h"
#include "game/objects/Generator.h"
#include "game/objects/Portal.h"

#include "../../Ostra/Graphics/GLTestFixture.h"

#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/SpriteAnimation.h"
#include "Ostra/Graphics/SpriteBatch.h"

#include <gtest/gtest.h>

#include <memory>

using Ostra::PropertyList;
using Ostra::Vector2;
using Tarrow::Door;
using Tarrow::Generator;
using Tarrow::Portal;

namespace {

// Drives a Portal with real Door and Generator objects. PortalRig sets them up in a fixed order:
// portal properties, _initFinished to make the doors, adoptDoors to hand them over, then sprites,
// properties and one generator for each door. Tests feed particles to a generator and call step,
// which carries the change from generator to door to portal. Portal and rig both hold pointers to
// the same doors, and after adoption the rig deletes them. The drawing test sets the light state
// by hand and reads pixels back, so it needs a working GL context.
float const kStep = 1.0f / 60.0f;

// Each animation carries a name and nothing else, which is enough for objects that look animations
// up by name. The result is a raw pointer that the rig hands straight to addSprite and does not
// delete itself.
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

// A portal whose doors the test adopts and owns (in the game the world does).
struct PortalRig {
    // The portal's place, angle and scale are all unlike the defaults, so a test can tell which of
    // them a door takes over. The number of doors also picks the fluid: one door gets water, more
    // get steam.
    explicit PortalRig(int doors, bool guide = false) : portal(Vector2(4, 6), 0.5f, Vector2(2, 2))
    {
        // The guide has to be sprite 0 before _initFinished runs, because the doors are made there
        // and placed at the sprite that DoorGuideSpriteIndex names.
        if (guide) {
            portal.addSprite(spriteWith({"IDLE"}), Vector2(1, 0), 0.0f, Vector2(1, 1), true,
                             Tarrow::InteractiveObject::DRAW_LAYER_FRONT);
        }
        PropertyList properties;
        properties.setValueForKey("NumberDoors", doors);
        if (guide) {
            properties.setValueForKey("DoorGuideSpriteIndex", 0);
        }
        portal.setProperties(properties);
        portal._initFinished();
        // Clears the portal's ownership before the unique_ptrs below take the same pointers;
        // otherwise both sides would delete each door.
        portal.adoptDoors();
        for (Door* door : portal.mDoors) {
            owned.emplace_back(door);
            // The order of the three addSprite calls fixes the indices used in the properties
            // below: 0 is the door itself with its CLOSED and OPEN animations, 1 and 2 mark the
            // corners (0, 0) and (1, 1) between which the lights lie.
            door->addSprite(spriteWith({"CLOSED", "OPEN"}), Vector2(0, 0), 0.0f, Vector2(1, 1), true,
                            Tarrow::InteractiveObject::DRAW_LAYER_MID);
            door->addSprite(spriteWith({"IDLE"}), Vector2(0, 0), 0.0f, Vector2(1, 1), true,
                            Tarrow::InteractiveObject::DRAW_LAYER_MID);
            door->addSprite(spriteWith({"IDLE"}), Vector2(1, 1), 0.0f, Vector2(1, 1), true,
                            Tarrow::InteractiveObject::DRAW_LAYER_MID);
            PropertyList doorProperties;
            doorProperties.setValueForKey("DoorSpriteIndex", 0);
            doorProperties.setValueForKey("DoorFrameIndex", 0);
            doorProperties.setValueForKey("LightUpperLeft", 1);
            doorProperties.setValueForKey("LightLowerRight", 2);
            door->setProperties(doorProperties);
            generators.emplace_back(new Generator(Vector2(0, 0), 0.0f, Vector2(1, 1)));
            PropertyList generatorProperties;
            generatorProperties.setValueForKey("AllowedFluids", doors == 1 ? "water" : "steam");
            generators.back()->setProperties(generatorProperties);
            // The door gets a plain pointer; the rig's generators list keeps the object alive.
            door->addGenerator(generators.back().get());
        }
    }

    void step()
    {
        // Doors go before the portal, so a door that turns on in this step is already on when the
        // portal looks at it.
        for (auto& door : owned) {
            door->update(kStep);
        }
        portal.update(kStep);
    }

    // Feeds a door's generator and steps until that door is on.
    void fill(size_t door)
    {
        // Picks a fluid the generator accepts, since the rig uses water for one door and steam for
        // two. Twenty particles are enough to turn a door on; the test with twelve stays short of
        // it.
        generators[door]->addParticles(generators[door]->mAcceptedFluids.count(TC::FT_WATER) ? TC::FT_WATER
                                                                                                : TC::FT_STEAM,
                                       20, 0.0f);
        // The limit of 200 steps turns a door that does not come on into a failure instead of an
        // endless loop.
        for (int i = 0; i < 200 && !owned[door]->isOn(); ++i) {
            step();
        }
        // A fatal assertion in a helper leaves the helper only; the calling test goes on to its
        // next line.
        ASSERT_TRUE(owned[door]->isOn());
    }

    // Members are destroyed in reverse order of declaration: the doors first, while the generators
    // and the portal they are linked to still exist.
    Portal portal;
    std::vector<std::unique_ptr<Generator>> generators;
    std::vector<std::unique_ptr<Door>> owned;
};

TEST(Portal, MakesItsDoorsAtTheGuideOrTheOrigin)
{
    PortalRig plain(2);
    EXPECT_EQ(plain.portal.mType, Tarrow::KIND_PORTAL);
    ASSERT_EQ(plain.portal.mDoors.size(), 2u);
    // Without a guide the doors stand at the world origin and not at the portal's (4, 6), yet they
    // still take its angle 0.5 and its scale (2, 2).
    EXPECT_EQ(plain.owned[0]->getWorldPosition(), Vector2(0, 0));
    EXPECT_FLOAT_EQ(plain.owned[0]->getWorldAngle(), 0.5f);
    EXPECT_EQ(plain.owned[1]->getWorldScale(), Vector2(2, 2));

    PortalRig guided(1, true);
    Ostra::Sprite* guide = guided.portal.mForegroundSprites[0].sprite;
    EXPECT_FALSE(guide->visible);
    Vector2 const at = guided.owned[0]->getWorldPosition();
    EXPECT_NEAR(at.X, guide->getWorldPosition().X, 1e-5f);
    EXPECT_NEAR(at.Y, guide->getWorldPosition().Y, 1e-5f);
    // Rules out a guide that itself sits at the origin, where the two comparisons above would pass
    // even if the guide were ignored.
    EXPECT_NE(at, Vector2(0, 0));
}

TEST(Portal, OwnsItsDoorsUntilAdoptedAndCapsTheirCount)
{
    // No world takes these doors: the portal deletes them when it is remade
    // and when it goes (the leak checker of the sanitizer build sees the rest).
    struct Case {
        char const* what;
        char const* count;
        size_t doors;
    };
    Case const cases[] = {
        {"three", "3", 3},
        {"none asked keeps one", "0", 1},
        {"a hundred million from content is capped", "100000000", size_t(Portal::kMaxDoors)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        auto portal = std::make_unique<Portal>(Vector2(0, 0), 0.0f, Vector2(1, 1));
        PropertyList properties;
        properties.setValueForKey("NumberDoors", c.count);
        portal->setProperties(properties);
        portal->_initFinished();
        EXPECT_TRUE(portal->mOwnsDoors);
        // The second call remakes the doors. The count below shows that the new set replaces the
        // old one: asking for 3 gives 3, not 6.
        portal->_initFinished();
        EXPECT_EQ(portal->mDoors.size(), c.doors);
        portal.reset();
    }

    // Adopted doors stay with their new owner when the portal goes.
    auto portal = std::make_unique<Portal>(Vector2(0, 0), 0.0f, Vector2(1, 1));
    portal->_initFinished();
    portal->adoptDoors();
    EXPECT_FALSE(portal->mOwnsDoors);
    // Takes over the pointer that adoptDoors released, so the door is still deleted at the end of
    // the test.
    std::unique_ptr<Door> door(portal->mDoors.at(0));
    portal.reset();
    // Updating after the portal has gone would touch freed memory if the portal had deleted the
    // door.
    door->update(kStep);
}

TEST(Portal, OneDoorCompletesWithoutOpening)
{
    PortalRig rig(1);
    EXPECT_EQ(rig.portal.getAcceptableFluids(), (std::set<TC::FluidType>{TC::FT_WATER}));
    rig.fill(0);
    rig.step();
    EXPECT_TRUE(rig.portal.isComplete());
    // Completion alone leaves a single door shut. It takes the explicit openAllDoors call below to
    // open it.
    EXPECT_FALSE(rig.owned[0]->mOpened);
    rig.portal.openAllDoors();
    EXPECT_TRUE(rig.owned[0]->mOpened);
}

TEST(Portal, TwoDoorsOpenTheFirstAndFadeItASecondLater)
{
    PortalRig rig(2);
    // Door 1 is filled while door 0 stays off, so the opened door sits behind a closed one in the
    // list.
    rig.fill(1);
    rig.step();
    EXPECT_TRUE(rig.owned[1]->mOpened);
    EXPECT_FALSE(rig.portal.isComplete());
    // The opened door comes after the closed one: nothing before the first closed door fades.
    for (int i = 0; i < 70; ++i) {
        // Seventy steps are about 1.17 seconds, longer than the one-second delay after which an
        // opened first door fades.
        rig.step();
    }
    EXPECT_EQ(rig.owned[1]->mFadeState, 0);

    rig.fill(0);
    rig.step();
    EXPECT_TRUE(rig.portal.isComplete());
    // The last door to turn on completes the portal and stays shut, just as a single door does.
    EXPECT_FALSE(rig.owned[0]->mOpened);
    EXPECT_EQ(rig.portal.getOverflow(), 0);
}

// The goal rules keep a level open while a portal counts deliveries already
// made: from the generator's count through the lights to the door and then
// the portal turning on, each an update after the other.
TEST(Portal, CountsDeliveriesUntilItCompletes)
{
    PortalRig rig(1);
    EXPECT_FALSE(rig.portal.isCountingDeliveries());
    rig.generators[0]->addParticles(TC::FT_WATER, 20, 0.0f);
    int steps = 0;
    // The check runs before each step, so every state on the way is looked at, including those
    // where one object has finished and the next has not yet reacted. A single step without
    // counting would fail with its number and the light count.
    while (!rig.portal.isComplete() && steps < 200) {
        EXPECT_TRUE(rig.portal.isCountingDeliveries()) << "step " << steps << ", lit " << rig.owned[0]->mLitCount
                                                       << ", door on " << rig.owned[0]->isOn();
        rig.step();
        ++steps;
    }
    EXPECT_TRUE(rig.portal.isComplete());
    EXPECT_FALSE(rig.portal.isCountingDeliveries());
    EXPECT_FALSE(rig.owned[0]->isCountingDeliveries());
}

TEST(Portal, StopsCountingWhenTheDeliveriesFallShort)
{
    // Twelve of the twenty: counted while the lights catch up, then nothing
    // more can complete the portal.
    PortalRig rig(1);
    rig.generators[0]->addParticles(TC::FT_WATER, 12, 0.0f);
    EXPECT_TRUE(rig.portal.isCountingDeliveries());
    // Two seconds, long enough for the lights to catch up: each particle lights one, so twelve
    // particles end at twelve lit.
    for (int i = 0; i < 120; ++i) {
        rig.step();
    }
    EXPECT_EQ(rig.owned[0]->mLitCount, 12);
    EXPECT_FALSE(rig.owned[0]->isOn());
    EXPECT_FALSE(rig.portal.isCountingDeliveries());

    // One door of two on, the other never fed: nothing left to count either.
    PortalRig two(2);
    two.fill(0);
    // A few extra steps let the finished door pass its state on before the portal is asked.
    for (int i = 0; i < 5; ++i) {
        two.step();
    }
    EXPECT_FALSE(two.portal.isComplete());
    EXPECT_FALSE(two.portal.isCountingDeliveries());
}

TEST(Portal, TheOpenedFirstDoorFadesOut)
{
    PortalRig rig(2);
    rig.fill(0);
    rig.step();
    ASSERT_TRUE(rig.owned[0]->mOpened);
    // The fade starts about a second after opening. After 55 steps (0.92 s) the state is still 0;
    // after 65 (1.08 s) it is 2.
    for (int i = 0; i < 55; ++i) {
        rig.step();
    }
    EXPECT_EQ(rig.owned[0]->mFadeState, 0);
    for (int i = 0; i < 10; ++i) {
        rig.step();
    }
    EXPECT_EQ(rig.owned[0]->mFadeState, 2);
}

TEST(Portal, ForgetsDeletedDoorsAndIsNeverCompleteWithoutDoors)
{
    PortalRig rig(1);
    // Only the notice is sent: the door itself lives on in the rig, and the portal must drop its
    // pointer.
    rig.portal.notifyObjectDestroyed(rig.owned[0].get());
    EXPECT_TRUE(rig.portal.mDoors.empty());
    // A check that all doors are on holds trivially for an empty list, so a portal without doors
    // needs a rule of its own to stay incomplete.
    rig.portal.update(kStep);
    EXPECT_FALSE(rig.portal.isComplete());
    EXPECT_EQ(rig.portal.getOverflow(), 0);
}

TEST(Portal, NumberDoorsTakesOnlyPositiveCounts)
{
    Portal portal(Vector2(0, 0), 0.0f, Vector2(1, 1));
    PropertyList properties;
    properties.setValueForKey("NumberDoors", 0);
    portal.setProperties(properties);
    // A count of 0 leaves the value at one door, while the 3 below replaces it.
    EXPECT_EQ(portal.mNumberDoors, 1);
    properties.setValueForKey("NumberDoors", 3);
    portal.setProperties(properties);
    EXPECT_EQ(portal.mNumberDoors, 3);
}

// The portal draws its doors' indicator lights over the level on the front
// layer only, each light in its own colour: lit in the door's top colour,
// unlit in the dark off colour.
class PortalDrawTest : public OstraTest::GLDrawingTest {};

TEST_F(PortalDrawTest, DoorLightsOnTheFrontLayerOnly)
{
    if (IsSkipped()) {
        return;
    }
    // The tweaker's values are shared by the whole program, so they are reset on the way in and
    // again on the way out.
    Ostra::ValueTweaker::resetForTests();
    PortalRig rig(1);
    Door* door = rig.owned[0].get();
    ASSERT_GT(door->mNumLights, 1);
    // Sets the lights directly instead of feeding the generator: light 0 is on, the rest are off.
    // The check above makes sure a second light exists to compare with.
    door->mLightBits.assign(size_t(door->mNumLights), false);
    door->mLightBits[0] = true;
    door->mTopColor = Ostra::Color(255, 0, 0, 255);
    Vector2 lit;
    Vector2 unlit;
    Vector2 size;
    door->lightGeometry(0, lit, size);
    door->lightGeometry(1, unlit, size);
    // 16 pixels a unit around the first light.
    Vector2 const camera = lit;
    Ostra::SpriteBatch::setCameraProjectionMatrix(camera, Vector2(4, 4));
    // Turns a world point into a pixel, counting x from the left edge of the view and y down from
    // its top. The lit light is the centre, so it lands on (2 x 16, 2 x 16) = (32, 32); a point
    // half a unit higher lands on row 24.
    auto pixelAt = [&](Vector2 p) {
        return pixel(int((p.X - (camera.X - 2.0f)) * 16.0f), int(((camera.Y + 2.0f) - p.Y) * 16.0f));
    };

    struct Case {
        Tarrow::InteractiveObject::DrawLayer layer;
        bool lights;
    };
    Case const cases[] = {{Tarrow::InteractiveObject::DRAW_LAYER_BACK, false},
                          {Tarrow::InteractiveObject::DRAW_LAYER_MID, false},
                          {Tarrow::InteractiveObject::DRAW_LAYER_FRONT, true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.layer);
        // Each layer starts from black, so a colour found later can come only from this pass, and
        // black means that nothing was drawn there.
        clear(OstraTest::kBlack);
        Ostra::SpriteBatch batch;
        batch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
        rig.portal.draw(&batch, c.layer, false, 0.1f);
        batch.flush();
        drawn();
        if (c.lights) {
            EXPECT_EQ(pixelAt(lit), Ostra::Color(255, 0, 0, 255));
            EXPECT_EQ(pixelAt(unlit), Door::COLOR_OFF);
        } else {
            EXPECT_EQ(pixelAt(lit), OstraTest::kBlack);
        }
    }
    Ostra::ValueTweaker::resetForTests();
}

}  // namespace
