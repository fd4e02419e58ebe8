// The shipped definitions of the bombs, collectibles, hot and cold emitters,
// dirty walls and algae hiders (Content/Kessel/Objects, made by
// tools/make_kessel_hazard_art.py) load completely, with the sprites and
// animations their kinds use and nothing reported missing; and a definition
// lacking a sprite its kind needs is named in the log.
#include "earlier_game/objects/KesselAlgaeHider.h"
#include "earlier_game/objects/KesselBobber.h"
#include "earlier_game/objects/KesselBomb.h"
#include "earlier_game/objects/KesselCollectible.h"
#include "earlier_game/objects/KesselIcyHot.h"

#include "KesselHazardTestSupport.h"
#include "LogCapture.h"

#include "../Ostra/Graphics/GLTestFixture.h"

#include "Ostra/Graphics/Sprite.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using Kessel::InteractiveObject;
using Ostra::Vector2;

namespace {

// One row per shipped definition: the file, a factory for the kind of object that reads it, and
// the sprite counts, animation names and object type expected once it has loaded. An empty
// animation list means that no names are checked for that row.
struct Shipped {
    char const* file;
    // Returns a new object owned by nobody yet, so the caller has to put it in a unique_ptr at
    // once.
    std::function<InteractiveObject*()> make;
    size_t foreground;
    size_t background;
    std::vector<std::string> animations;  // of foreground sprite 1, else 0, when listed
    int objectType;
};

class KesselHazardContentTest : public KesselHazardTest::ContentFixture {
protected:
    void SetUp() override
    {
        ContentFixture::SetUp();
        // The base fixture serves its temporary folder, so the file manager is dropped and made
        // anew. Only the shipped content is reachable afterwards, and a picture or sprite file
        // absent from it cannot be supplied from elsewhere.
        Ostra::FileManager::resetForTests();
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(std::string(OSTRA_SOURCE_DIR) +
                                                                            "/Content/Kessel", 1);
    }
};

TEST_F(KesselHazardContentTest, ShippedDefinitionsLoadWithTheirSpritesAndAnimations)
{
    // Declared ahead of the table and the objects because the emitters and the dirty wall are
    // given the raw pointer, so the fluids must outlive them.
    std::unique_ptr<Kessel::Fluids> fluids = makeFluids();
    Vector2 const at(10, 10);
    Vector2 const cell(1, 1);
    // The factories capture the locals above by reference, so the table must not be used beyond
    // this function.
    Shipped const shipped[] = {
        {"/Objects/bomb.hs", [&] { return new Kessel::Bomb(at, 0, cell); }, 1, 0,
         {"BOMB_IDLE", "BOMB_FLASH", "BOMB_EXPLODE"}, Kessel::OT_BOMB},
        {"/Objects/collectible.hs", [&] { return new Kessel::Collectible(at, 0, cell); }, 0, 2, {},
         Kessel::OT_COLLECTIBLE},
        {"/Objects/icicle.hs", [&] { return new Kessel::IcyHot(at, 0, cell, fluids.get()); }, 2, 0,
         {"ICICLE_IDLE", "ICICLE_SHINE"}, Kessel::OT_ICY_HOT},
        {"/Objects/heat_block.hs", [&] { return new Kessel::IcyHot(at, 0, cell, fluids.get()); }, 2, 0, {},
         Kessel::OT_ICY_HOT},
        {"/Objects/dirty_wall.hs", [&] { return new Kessel::DirtyWall(at, 0, cell, fluids.get()); }, 1, 0, {},
         Kessel::OT_BASE},
        {"/Objects/algae_hider.hs", [&] { return new Kessel::AlgaeHider(at, 0, cell); }, 0, 0, {},
         Kessel::OT_ALGAE_HIDER},
    };
    for (Shipped const& s : shipped) {
        SCOPED_TRACE(s.file);
        std::unique_ptr<InteractiveObject> object(s.make());
        KesselHazardTest::LoadRecord record;
        std::string const log = OstraTest::captureLog(
            [&] { object->init(s.file, Ostra::PropertyList(), Ostra::makeCallback(&record, &KesselHazardTest::LoadRecord::onLoaded)); });
        // Read straight after init returns, so the load has to complete inside the call and report
        // exactly once.
        EXPECT_EQ(record.calls, 1);
        EXPECT_TRUE(record.loaded);
        EXPECT_EQ(log.find("missing content"), std::string::npos) << log;
        // The same wording that AMissingSpriteIsNamedInTheLog expects for a definition without its
        // sprites; here it must not occur at all.
        EXPECT_EQ(log.find("has no"), std::string::npos) << log;
        EXPECT_EQ(object->mObjectType, s.objectType);
        EXPECT_EQ(object->mForegroundSprites.size(), s.foreground);
        EXPECT_EQ(object->mBackgroundSprites.size(), s.background);
        EXPECT_FALSE(object->mLocalShapes.empty()) << "fluids and digging need a shape";
        if (!s.animations.empty()) {
            // The last foreground sprite is the one that carries the listed animations: index 1
            // for the icicle, which has two, and index 0 for the bomb, which has one.
            Ostra::Sprite* sprite = object->mForegroundSprites.back().sprite;
            for (std::string const& name : s.animations) {
                EXPECT_NE(sprite->getAnimation(name).get(), nullptr) << name;
            }
        }
    }
}

TEST_F(KesselHazardContentTest, ShippedIcicleIsAColdIcicleAndTheBrazierIsHot)
{
    std::unique_ptr<Kessel::Fluids> fluids = makeFluids();
    // Builds an emitter, loads it from the given file and hands over ownership. The record is a
    // local of the lambda, so the load callback has to come before init returns.
    auto loadEmitter = [&](char const* file) {
        auto* emitter = new Kessel::IcyHot(Vector2(0, 0), 0, Vector2(1, 1), fluids.get());
        KesselHazardTest::LoadRecord record;
        emitter->init(file, Ostra::PropertyList(), Ostra::makeCallback(&record, &KesselHazardTest::LoadRecord::onLoaded));
        return std::unique_ptr<Kessel::IcyHot>(emitter);
    };
    std::unique_ptr<Kessel::IcyHot> icicle = loadEmitter("/Objects/icicle.hs");
    EXPECT_TRUE(icicle->isIcicle());
    EXPECT_EQ(icicle->mOffsetsToMouth.size(), 1u);
    std::unique_ptr<Kessel::IcyHot> brazier = loadEmitter("/Objects/heat_block.hs");
    EXPECT_EQ(brazier->mTemperatureType, Kessel::IcyHot::TEMPERATURE_HOT);
    EXPECT_FALSE(brazier->isIcicle());
    // Percent ranges with both ends included: two mouths of weight 0.5 each give 0 to 49 and 50 to
    // 100.
    EXPECT_EQ(brazier->mMouthRanges, (std::vector<std::pair<int, int>>{{0, 49}, {50, 100}}));
}

// Outside input: a definition without the sprites a kind draws loads, and the
// log names the file and the missing sprite.
TEST_F(KesselHazardContentTest, AMissingSpriteIsNamedInTheLog)
{
    // An empty sprite list still writes the square shape, so the definition is well formed and
    // lacks nothing but sprites.
    mDir.write("/Bad/bare.hs", KesselHazardTest::definitionXml({}));
    // SetUp reset the file manager after the base fixture had registered this folder, so it has to
    // be added again before the file just written can be found.
    Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mDir.path() + "", 1);
    struct Case {
        std::function<InteractiveObject*()> make;
        std::string expected;
    } const cases[] = {
        {[] { return new Kessel::Bomb(Vector2(0, 0), 0, Vector2(1, 1)); }, "no foreground sprite 0"},
        {[] { return new Kessel::Collectible(Vector2(0, 0), 0, Vector2(1, 1)); }, "no background sprite 1"},
        {[] { return new Kessel::IcyHot(Vector2(0, 0), 0, Vector2(1, 1), nullptr); }, "no foreground sprite 1"},
        {[] { return new Kessel::DirtyWall(Vector2(0, 0), 0, Vector2(1, 1), nullptr); }, "no foreground sprite 0"},
        {[] { return new Kessel::StarSeed(Vector2(0, 0), 0, Vector2(1, 1)); }, "no foreground sprite 2 (body)"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.expected);
        std::unique_ptr<InteractiveObject> object(c.make());
        KesselHazardTest::LoadRecord record;
        std::string const log = OstraTest::captureLog([&] {
            object->init("/Bad/bare.hs", Ostra::PropertyList(),
                         Ostra::makeCallback(&record, &KesselHazardTest::LoadRecord::onLoaded));
            // A few updates run inside the capture, so a complaint repeated at each frame would
            // turn up as a second match below. They also take each kind through update without its
            // sprites.
            for (int frame = 0; frame < 3; ++frame) {
                object->update(1.0f / 60.0f);
            }
        });
        EXPECT_TRUE(record.loaded);
        // The pieces join into the full phrase, for example "/Bad/bare.hs' has no foreground
        // sprite 0" for the bomb, which ties the file and the sprite to one message.
        size_t const at = log.find("/Bad/bare.hs' has " + c.expected);
        // The second search starts one character after the first match. If nothing matched, npos +
        // 1 wraps round to 0 and the whole log is searched again, which finds nothing, so only
        // this expectation fails.
        EXPECT_NE(at, std::string::npos) << log;
        // Named once, when the load finishes, not at every update.
        EXPECT_EQ(log.find("/Bad/bare.hs' has " + c.expected, at + 1), std::string::npos) << log;
    }
}

}  // namespace

namespace {

// The shipped pictures reach the screen: each object drawn over black at a
// known place shows something at its centre and leaves the far corner black.
class KesselHazardContentDrawTest : public OstraTest::GLDrawingTest {
protected:
    void SetUp() override
    {
        GLDrawingTest::SetUp();
        // A skip in the base SetUp only returns from that function, so this one has to stop by
        // itself before it touches GL.
        if (IsSkipped()) {
            return;
        }
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(std::string(OSTRA_SOURCE_DIR) +
                                                                            "/Content/Kessel", 1);
        // Blending for colours already multiplied by their alpha: the source is added as it is and
        // the picture below is scaled by one minus alpha. A source of 128 with alpha 128 over 200
        // gives about 128 + 100 = 228.
        Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // 32 x 32 world units on the 64 x 64 screen, centred on (16, 16).
        Ostra::SpriteBatch::setCameraProjectionMatrix(Vector2(16, 16), Vector2(32, 32));
    }
};

TEST_F(KesselHazardContentDrawTest, ShippedObjectsShowTheirPictures)
{
    // The algae hider has no row because its definition has neither foreground nor background
    // sprites, so there is nothing to see.
    struct Case {
        char const* file;
        std::function<InteractiveObject*()> make;
    } const cases[] = {
        {"/Objects/bomb.hs", [] { return new Kessel::Bomb(Vector2(16, 16), 0, Vector2(2, 2)); }},
        {"/Objects/collectible.hs", [] { return new Kessel::Collectible(Vector2(16, 16), 0, Vector2(2, 2)); }},
        {"/Objects/icicle.hs", [] { return new Kessel::IcyHot(Vector2(16, 16), 0, Vector2(2, 2), nullptr); }},
        {"/Objects/heat_block.hs", [] { return new Kessel::IcyHot(Vector2(16, 16), 0, Vector2(2, 2), nullptr); }},
        {"/Objects/dirty_wall.hs", [] { return new Kessel::DirtyWall(Vector2(16, 16), 0, Vector2(2, 2), nullptr); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.file);
        std::unique_ptr<InteractiveObject> object(c.make());
        KesselHazardTest::LoadRecord record;
        object->init(c.file, Ostra::PropertyList(),
                     Ostra::makeCallback(&record, &KesselHazardTest::LoadRecord::onLoaded));
        ASSERT_TRUE(record.loaded);
        // Cleared for each case, so that the picture of the previous object cannot satisfy the
        // check at the centre.
        clear(Ostra::Color(0, 0, 0, 255));
        Ostra::SpriteBatch batch;
        batch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
        // Both passes are needed: the collectible has only background sprites and the others only
        // foreground ones, so leaving out either call would leave some case black.
        object->drawBackground(&batch, false, 0.2f);
        object->draw(&batch, false, 0.2f);
        // The batch collects sprites until it is flushed, so the pixels may be read only after
        // this.
        batch.flush();
        drawn();
        // With 32 units across 64 pixels a unit is two pixels wide, so the object at (16, 16) has
        // its centre at pixel (32, 32).
        Ostra::Color const centre = pixel(32, 32);
        EXPECT_GT(int(centre.R) + centre.G + centre.B, 60) << "the picture is drawn";
        EXPECT_TRUE(near(pixel(1, 1), Ostra::Color(0, 0, 0, 255), 2)) << "and nothing beyond it";
    }
}

}  // namespace
