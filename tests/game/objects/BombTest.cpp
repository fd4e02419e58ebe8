// The bomb: absorbing particles, arming, the flash and explosion animations,
// the state reports in order, and a bomb that cannot show its animations.
#include "game/objects/Bomb.h"
#include "game/world/Fluids.h"

#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/SpriteAnimation.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Utilities/Logger.h"

#include "ObjectTestSupport.h"
#include "ShippedContent.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using Ostra::Property;
using Ostra::PropertyList;
using Ostra::SharedPtr;
using Ostra::SpriteAnimation;
using Ostra::Vector2;
using Tarrow::Bomb;
using Tarrow::ParticleDescription;

namespace {

// One frame at 60 per second. Six of them make 0.1 s, which is both the bomb's wait between
// particles and the length of a test animation.
float const kStep = 1.0f / 60.0f;

// A sprite with one-frame animations of 0.1 s each.
Ostra::Sprite* spriteWith(std::vector<std::pair<std::string, SpriteAnimation::PlaybackMode>> const& animations)
{
    // A raw pointer, which callers pass straight on to addSprite.
    auto* sprite = new Ostra::Sprite("IO_Sprite", Vector2(0, 0), 0.0f, Vector2(1, 1), 0);
    for (auto const& entry : animations) {
        SharedPtr<SpriteAnimation> animation(new SpriteAnimation());
        animation->setName(entry.first);
        // The mode decides how the bomb moves on: a PM_ONCE animation comes to an end, and the
        // bomb waits for that end, while the looping idle runs until the bomb is armed.
        animation->setPlaybackMode(entry.second);
        // One frame at 10 per second lasts 0.1 s, about six updates.
        animation->setFps(10.0f);
        SpriteAnimation::AnimationFrame frame;
        frame.size = Vector2(1, 1);
        animation->addFrame(frame);
        sprite->addAnimation(animation);
    }
    return sprite;
}

// Collects the bomb's state reports in the order they come. Each is stored by value, so the tests
// can look at it after the bomb has moved on.
struct StateRecord {
    std::vector<Bomb::StateCallbackParameters> calls;
    std::vector<int> states() const
    {
        std::vector<int> out;
        for (auto const& call : calls) {
            out.push_back(call.state);
        }
        return out;
    }
    // The callback passes an untyped pointer, so this may be attached to a bomb's mStateCallback
    // and to nothing that sends other data.
    void onState(void* data) { calls.push_back(*static_cast<Bomb::StateCallbackParameters*>(data)); }
};

// Gives each test fresh fluids, an empty record and reset tweak values, and puts back the global
// log level and tweak values afterwards so that other tests are not affected.
class BombTest : public testing::Test {
protected:
    void SetUp() override
    {
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        // Keeps expected complaints out of the test output. Tests that want to see errors ask
        // captureLog for its own level.
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
        Ostra::ValueTweaker::resetForTests();
        // The bounds are wide enough to hold the bomb at (3, 4) and the particles set against it.
        mFluids = std::make_unique<Tarrow::Fluids>(16, Ostra::AABB(Vector2(-20, -20), Vector2(20, 20)));
    }
    void TearDown() override
    {
        mFluids.reset();
        Ostra::ValueTweaker::resetForTests();
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
    }

    // A loaded-looking bomb at (3, 4) with a 2 x 2 body and, unless told
    // otherwise, the three bomb animations on its first sprite.
    std::unique_ptr<Bomb> makeBomb(bool withSprite = true)
    {
        auto bomb = std::make_unique<Bomb>(Vector2(3, 4), 0.0f, Vector2(1, 1));
        // Placed at (3, 4), this square covers x from 2 to 4 and y from 3 to 5. The numbers in
        // touch() depend on that.
        bomb->addShape({Vector2(-1, -1), Vector2(-1, 1), Vector2(1, 1), Vector2(1, -1)});
        if (withSprite) {
            bomb->addSprite(spriteWith({{"BOMB_IDLE", SpriteAnimation::PM_LOOP},
                                        {"BOMB_FLASH", SpriteAnimation::PM_ONCE},
                                        {"BOMB_EXPLODE", SpriteAnimation::PM_ONCE}}),
                            Vector2(0, 0), 0.0f, Vector2(1, 1), true, Tarrow::InteractiveObject::DRAW_LAYER_BACK);
        }
        // Stands in for loading a definition file. It follows the sprites, as the idle animation
        // can start only when there is a sprite that has it.
        bomb->_initFinished();
        bomb->mStateCallback = Ostra::makeCallback(&mRecord, &StateRecord::onState);
        return bomb;
    }

    // A water particle touching the bomb's body from above.
    ParticleDescription touch(Bomb& bomb, bool& remove)
    {
        // One point lies 0.1 inside the top edge at y = 5 and the other 0.2 above it, so the
        // particle counts as having come in through the top.
        int const index = mFluids->addParticle(TC::FT_WATER, 1.0f, Vector2(3, 4.9f), Vector2(3, 5.2f), 0.0f);
        ParticleDescription const d{TC::FT_WATER, index};
        // Cleared first, so that true afterwards can come only from the bomb.
        remove = false;
        bomb.particleHasCollided(mFluids.get(), d, 0, remove);
        return d;
    }

    static std::string current(Bomb& bomb)
    {
        // Needs a bomb that has a sprite, so not one from makeBomb(false). With no animation
        // playing, the name is empty.
        auto animation = bomb.mForegroundSprites[0].sprite->getCurrentAnimation();
        return animation.get() ? animation->getName() : "";
    }

    std::unique_ptr<Tarrow::Fluids> mFluids;
    // Belongs to the fixture and so outlives the bombs made inside a test, whose callbacks point
    // at it.
    StateRecord mRecord;
    int mSeverity = 0;
};

TEST_F(BombTest, PropertiesAndDefaults)
{
    Bomb bomb(Vector2(0, 0), 0.0f, Vector2(1, 1));
    EXPECT_EQ(bomb.mType, Tarrow::KIND_BOMB);
    EXPECT_TRUE(bomb.mActive);
    EXPECT_FALSE(bomb.mInteractive);
    EXPECT_EQ(bomb.mHatchCount, 0);
    EXPECT_FLOAT_EQ(bomb.mBlastRadius, 15.0f);
    EXPECT_FLOAT_EQ(bomb.mBlastPower, 4000.0f);
    PropertyList list;
    list.setValueForKey("BlastRadius", Property("7.5"));
    // A value that is not a number is refused and the default of 4000 stays, while the valid
    // radius next to it is still taken.
    list.setValueForKey("BlastPower", Property("nan"));
    bomb.setProperties(list);
    EXPECT_FLOAT_EQ(bomb.mBlastRadius, 7.5f);
    EXPECT_FLOAT_EQ(bomb.mBlastPower, 4000.0f);
}

TEST_F(BombTest, AbsorbsOneParticlePerPeriodAndArmsPastTheHatchCount)
{
    auto bomb = makeBomb();
    // The bomb arms when it has absorbed more than this count, so here the second particle does
    // it.
    bomb->mHatchCount = 1;
    EXPECT_EQ(current(*bomb), "BOMB_IDLE");
    bool remove = true;

    // Too soon after creation: bounced off, pushed out of the body.
    ParticleDescription const early = touch(*bomb, remove);
    EXPECT_FALSE(remove);
    // Pushed from 4.9 up to the top edge: 4 for the bomb's centre plus 1 for half its height.
    EXPECT_NEAR(mFluids->getParticlesForFluid(early.fluid)->mParticles[size_t(early.index)].mPosition.Y, 5.0f, 1e-5f);

    // Lets the 0.1 s wait run out, so that the next particle can be absorbed.
    for (int i = 0; i < 6; ++i) {
        bomb->update(kStep);
    }
    touch(*bomb, remove);
    EXPECT_TRUE(remove);
    EXPECT_EQ(bomb->mAbsorbedCount, 1);
    EXPECT_EQ(bomb->mState, Bomb::STATE_IDLE);  // one is not more than the hatch count
    touch(*bomb, remove);
    EXPECT_FALSE(remove);  // within 0.1 s of the last one
    for (int i = 0; i < 6; ++i) {
        bomb->update(kStep);
    }
    touch(*bomb, remove);
    EXPECT_TRUE(remove);
    EXPECT_EQ(bomb->mState, Bomb::STATE_ARMED);
    // Arming sets the count back to zero: it went from 1 to 2, passed the hatch count of 1 and was
    // cleared.
    EXPECT_EQ(bomb->mAbsorbedCount, 0);
    EXPECT_EQ(current(*bomb), "BOMB_FLASH");
    EXPECT_EQ(mRecord.states(), (std::vector<int>{2}));

    // Armed bombs take no more fluid.
    for (int i = 0; i < 7; ++i) {
        bomb->update(kStep);
    }
    touch(*bomb, remove);
    EXPECT_FALSE(remove);
}

TEST_F(BombTest, FlashesExplodesAndFinishesReportingEachStateOnce)
{
    auto bomb = makeBomb();
    PropertyList list;
    list.setValueForKey("BlastRadius", Property("9"));
    list.setValueForKey("BlastPower", Property("1234"));
    bomb->setProperties(list);
    for (int i = 0; i < 6; ++i) {
        bomb->update(kStep);
    }
    bool remove = false;
    touch(*bomb, remove);  // hatch count 0: the first particle arms it
    ASSERT_EQ(bomb->mState, Bomb::STATE_ARMED);

    bool sawExplode = false;
    // Flash and explosion take 0.1 s each, about twelve updates. The limit of 60 ends the loop if
    // the bomb never dies.
    for (int i = 0; i < 60 && !bomb->mDead; ++i) {
        bomb->update(kStep);
        // Looked at after each update, as the explosion animation is gone again by the time the
        // loop ends.
        sawExplode = sawExplode || current(*bomb) == "BOMB_EXPLODE";
    }
    EXPECT_TRUE(sawExplode);
    EXPECT_TRUE(bomb->mDead);
    EXPECT_EQ(bomb->mState, Bomb::STATE_FINISHED);
    ASSERT_EQ(mRecord.states(), (std::vector<int>{2, 3, 4}));
    for (auto const& call : mRecord.calls) {
        EXPECT_EQ(call.bomb, bomb.get());
        // Each report carries the place and the strength set through the properties, so a receiver
        // can work out the blast from the report alone.
        EXPECT_EQ(call.position, Vector2(3, 4));
        EXPECT_FLOAT_EQ(call.blastRadius, 9.0f);
        EXPECT_FLOAT_EQ(call.blastPower, 1234.0f);
    }
    // A finished bomb that goes on being updated must not report again, or its blast would happen
    // twice.
    for (int i = 0; i < 10; ++i) {
        bomb->update(kStep);
    }
    EXPECT_EQ(mRecord.calls.size(), 3u);
}

TEST_F(BombTest, ANeighbouringBlastSkipsTheFlashAndASecondArmingIsIgnored)
{
    auto bomb = makeBomb();
    bomb->setToExplode(true);
    EXPECT_EQ(current(*bomb), "BOMB_EXPLODE");
    // Asks for the slow way while the explosion already runs. If that were obeyed, the bomb would
    // fall back to the flash and report its arming twice.
    bomb->setToExplode(false);
    EXPECT_EQ(current(*bomb), "BOMB_EXPLODE");
    // 0.1 s of explosion animation, then 3 and 4 in the same update.
    int updates = 0;
    while (!bomb->mDead && updates < 60) {
        bomb->update(kStep);
        ++updates;
    }
    // 0.1 s is six updates; two more are allowed for rounding in the summed time.
    EXPECT_LE(updates, 8);
    // Arming is still reported as 2 although the flash was skipped, so receivers see the same
    // sequence either way.
    EXPECT_EQ(mRecord.states(), (std::vector<int>{2, 3, 4}));
}

TEST_F(BombTest, ABombWithoutItsAnimationsStillExplodes)
{
    for (bool immediately : {false, true}) {
        mRecord.calls.clear();
        auto bomb = makeBomb(false);
        bomb->setToExplode(immediately);
        // With no animation to wait for, one update takes the bomb through its remaining states,
        // whichever way it was armed.
        bomb->update(kStep);
        EXPECT_TRUE(bomb->mDead);
        EXPECT_EQ(mRecord.states(), (std::vector<int>{2, 3, 4}));
    }

    // A sprite that has the flash but no explosion animation.
    mRecord.calls.clear();
    // Built by hand, as makeBomb gives either all three animations or none. It has no shape
    // because nothing touches it here.
    auto bomb = std::make_unique<Bomb>(Vector2(0, 0), 0.0f, Vector2(1, 1));
    bomb->addSprite(spriteWith({{"BOMB_IDLE", SpriteAnimation::PM_LOOP}, {"BOMB_FLASH", SpriteAnimation::PM_ONCE}}),
                    Vector2(0, 0), 0.0f, Vector2(1, 1), true, Tarrow::InteractiveObject::DRAW_LAYER_BACK);
    bomb->_initFinished();
    bomb->mStateCallback = Ostra::makeCallback(&mRecord, &StateRecord::onState);
    bomb->setToExplode(false);
    std::string const log = OstraTest::captureLog(
        [&] {
            for (int i = 0; i < 30 && !bomb->mDead; ++i) {
                bomb->update(kStep);
            }
        },
        Ostra::Logger::SV_ERROR);
    EXPECT_TRUE(bomb->mDead);
    // The missing explosion is logged as an error but counts as already over, so the bomb does not
    // hang in the armed state and its blast is still reported.
    EXPECT_EQ(mRecord.states(), (std::vector<int>{2, 3, 4}));
    EXPECT_NE(log.find("missing content: sprite animation"), std::string::npos) << log;
    EXPECT_NE(log.find("BOMB_EXPLODE"), std::string::npos) << log;
}

// Each group the bomb asks for is named once in the log: that shows which
// sound went with which step.
class BombSoundTest : public BombTest {
protected:
    static bool asked(std::string const& log, int group) { return ObjectTest::SoundGroupProbe::asked(log, group); }

    // Group 60 goes with the flash and 61 with the explosion, as the test below shows.
    ObjectTest::SoundGroupProbe mSounds{{60, 61}};
};

TEST_F(BombSoundTest, TheFlashSoundsFirstAndTheBlastWhenTheExplosionStarts)
{
    for (bool immediately : {false, true}) {
        SCOPED_TRACE(immediately ? "immediately" : "flashing");
        // A group is named in the log once, so without a reset the second pass would find nothing
        // for a group that the first had used.
        mSounds.reset();
        auto bomb = makeBomb();
        // Captures the arming call apart from the updates, which tells sounds asked for at once
        // from those that come later.
        std::string const arming =
            OstraTest::captureLog([&] { bomb->setToExplode(immediately); }, Ostra::Logger::SV_ERROR);
        EXPECT_EQ(asked(arming, 60), !immediately) << arming;
        EXPECT_EQ(asked(arming, 61), immediately) << arming;
        std::string const rest = OstraTest::captureLog(
            [&] {
                for (int i = 0; i < 30 && !bomb->mDead; ++i) {
                    bomb->update(kStep);
                }
            },
            Ostra::Logger::SV_ERROR);
        EXPECT_TRUE(bomb->mDead);
        EXPECT_FALSE(asked(rest, 60)) << rest;
        // In the immediate case group 61 was already named while arming and would not show up a
        // second time, so just the flashing case is checked.
        if (!immediately) {
            EXPECT_TRUE(asked(rest, 61)) << rest;  // when the flash gives way to the explosion
        }
    }
}

// Uses the real definition file, without the fixture, so that its animation names and timings are
// checked against what the code expects.
TEST(BombSample, ShippedDefinitionLoadsFlashesAndExplodes)
{
    // Has to exist before init, which reads the definition through it.
    OstraTest::ShippedContent content;
    ObjectTest::LoadRecord loaded;
    StateRecord states;
    Bomb bomb(Vector2(0, 0), 0.0f, Vector2(1, 1));
    bomb.mStateCallback = Ostra::makeCallback(&states, &StateRecord::onState);
    bomb.init("/Tarrow/Objects/bomb.hs", PropertyList(), loaded.callback());
    // Checked straight after init: the load reports once, before init returns.
    ASSERT_EQ(loaded.calls.size(), 1u);
    ASSERT_TRUE(loaded.calls[0].loaded);
    EXPECT_FLOAT_EQ(bomb.mBlastRadius, 15.0f);
    EXPECT_EQ(bomb.mForegroundSprites[0].sprite->getCurrentAnimation()->getName(), "BOMB_IDLE");
    bomb.setToExplode(false);
    int updates = 0;
    // The limit stands for five seconds, room enough for the real animations.
    for (; updates < 300 && !bomb.mDead; ++updates) {
        bomb.update(kStep);
    }
    EXPECT_TRUE(bomb.mDead);
    EXPECT_GT(updates, 60);  // a one-second flash first
    EXPECT_EQ(states.states(), (std::vector<int>{2, 3, 4}));
}

}  // namespace
