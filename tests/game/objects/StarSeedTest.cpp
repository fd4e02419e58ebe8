// The star seed: absorbing one particle per period, dying, filling, the
// sponge, killMe, teleport reports and the fill strip.
#include "game/objects/StarSeed.h"
#include "game/world/GameState.h"

#include "ObjectTestSupport.h"

#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/SpriteAnimation.h"
#include "Ostra/Utilities/Logger.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using Ostra::PropertyList;
using Ostra::Vector2;
using Tarrow::ParticleDescription;
using Tarrow::StarChangeParameters;
using Tarrow::StarSeed;
using Tarrow::StarSeedStateChangeParameters;

namespace {

// One simulation step at 60 per second. Waits in these tests are counted in steps, so 16 of them
// make about 0.267 s and 130 make about 2.17 s.
float const kStep = 1.0f / 60.0f;

// Collects the reports sent through one callback. The callback is bound to this object's address,
// so a Recorder must stay in place while the star may still report.
template <class Record>
struct Recorder {
    std::vector<Record> calls;
    // The payload is copied, so the checks can read it after the sender's call has returned. The
    // cast is unchecked: Record has to be the type that the sender passes.
    void on(void* data) { calls.push_back(*static_cast<Record*>(data)); }
    Ostra::SharedPtr<Ostra::Callback> callback() { return Ostra::makeCallback(this, &Recorder::on); }
};

// The animations get a name but no frames. That is enough here, because the tests compare the name
// of the current animation and never its picture.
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

// Holds one star and two recorders. A second makeStar in the same test replaces the star, while
// the recorders keep what the earlier star sent.
class StarFixture : public testing::Test {
protected:
    // The curve files are not in the test's content: the curves stay flat (logged).
    void SetUp() override
    {
        // The severity is a static shared by the whole process, so the old value is kept here and
        // put back in TearDown. Without that, later tests would run with their log muted too.
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
    }
    void TearDown() override { Ostra::Logger::mMinimalSeverityToLog = mSeverity; }

    // Builds the star in the order that loading needs: sprites and shapes, then properties, then
    // _initFinished. The callbacks are hooked up last, so the recorders start empty whatever the
    // setup itself reports.
    StarSeed* makeStar(std::vector<std::pair<char const*, Ostra::Property>> const& properties)
    {
        // A fixed seed, so that whatever the star draws from std::rand comes out the same on each
        // run.
        std::srand(3);
        star = std::make_unique<StarSeed>(Vector2(5, 5), 0.0f, Vector2(1, 1));
        // Four sprites, so that index 2, whose animation the tests look at, exists and is neither
        // the first nor the last.
        for (int i = 0; i < 4; ++i) {
            star->addSprite(spriteWith({"IDLE", "EMPTY", "FULL"}), Vector2(0, 0), 0.0f, Vector2(2, 2), true,
                            Tarrow::InteractiveObject::DRAW_LAYER_FRONT);
        }
        // A square of 2 x 2 units around the star. The tests look at mWorldShapes later to see
        // whether the star still has a body.
        star->addShape({Vector2(-1, -1), Vector2(-1, 1), Vector2(1, 1), Vector2(1, -1)});
        PropertyList list;
        for (auto const& entry : properties) {
            list.setValueForKey(entry.first, entry.second);
        }
        star->setProperties(list);
        star->_initFinished();
        star->mStateChangeCallback = states.callback();
        star->mGoalCallback = goals.callback();
        return star.get();
    }

    // Offers `fluid` and says whether the star took it out of the level.
    bool offer(int fluid)
    {
        // Starts as false, so a true result can only have been set by the star. The call passes a
        // null fluid pool and particle index 0, so these tests cover decisions that rest on the
        // fluid type alone.
        bool remove = false;
        star->particleHasCollided(nullptr, ParticleDescription{fluid, 0}, 0, remove);
        return remove;
    }

    int mSeverity = 0;
    std::unique_ptr<StarSeed> star;
    // Gets the detailed reports. The state numbers seen in these tests are 0 for an absorbed
    // particle, 2 for an arrival, 3 for a jump, 4 for full and 5 for death.
    Recorder<StarSeedStateChangeParameters> states;
    // Gets the outcome reports, full or dead. Absorbing a particle sends nothing here, which is
    // why a test can expect one goal call beside five state calls.
    Recorder<StarChangeParameters> goals;
};

// With no properties set the star needs five particles. Five are offered in each step, yet they go
// in one per 0.15 s period, so the four gaps between them take at least 4 * 0.15 = 0.6 s.
TEST_F(StarFixture, FiveWaterParticlesTogetherFillItOnePerPeriod)
{
    makeStar({});
    EXPECT_EQ(star->mType, Tarrow::KIND_STAR);
    EXPECT_FALSE(star->shouldOccludeVacuums());
    EXPECT_EQ(star->mForegroundSprites[2].sprite->getCurrentAnimation()->getName(), "EMPTY");
    float time = 0.0f;
    // The negative value means not full yet. If the star never fills, it is still -1 after the
    // loop and fails the 0.6 s check.
    float fullAt = -1.0f;
    // The limit of 120 steps, two seconds, ends the loop even when the star never fills.
    for (int step = 0; step < 120 && fullAt < 0.0f; ++step) {
        star->update(kStep);
        time += kStep;
        int taken = 0;
        for (int i = 0; i < 5; ++i) {
            taken += offer(TC::FT_WATER) ? 1 : 0;
        }
        // The step is far shorter than the period, so of the five particles offered in one step no
        // more than one may go in.
        EXPECT_LE(taken, 1);
        if (star->mState == StarSeed::STATE_FULL) {
            fullAt = time;
        }
    }
    EXPECT_GE(fullAt, 0.6f);
    ASSERT_EQ(states.calls.size(), 5u);  // four absorptions and the fill
    EXPECT_EQ(states.calls[0].state, 0);
    EXPECT_TRUE(states.calls[0].settled);
    EXPECT_EQ(states.calls[0].allowedFluid, TC::FT_WATER);
    EXPECT_FLOAT_EQ(states.calls[0].blastPower, 2000.0f);
    // The fifth particle sends the full report in place of an absorb report, so there are five
    // calls and not six.
    EXPECT_EQ(states.calls[4].state, 4);
    ASSERT_EQ(goals.calls.size(), 1u);
    EXPECT_TRUE(goals.calls[0].full);
    EXPECT_FALSE(goals.calls[0].dead);
    EXPECT_EQ(goals.calls[0].star, star.get());
    EXPECT_EQ(star->mForegroundSprites[2].sprite->getCurrentAnimation()->getName(), "FULL");
    // The body goes as soon as the star is full, before the pop has ended. A sponge differs here
    // and keeps its shapes.
    EXPECT_TRUE(star->mWorldShapes.empty());
    EXPECT_FALSE(offer(TC::FT_BLACK_OOZE));  // a full star ignores particles

    // It pops and is gone a quarter second later.
    for (int step = 0; step < 16; ++step) {
        // Sixteen steps are about 0.267 s, just past the quarter second that the pop lasts.
        star->update(kStep);
    }
    EXPECT_TRUE(star->mDead);
    // Still one call: vanishing at the end of the pop is not reported as a death.
    EXPECT_EQ(goals.calls.size(), 1u);
}

// An explosion inside the pop kills the star: the goal rules hear it die.
TEST_F(StarFixture, AnExplosionDuringThePopKillsAFullStar)
{
    makeStar({{"NumParticlesToHatch", 1}});
    // A single update longer than the 0.15 s period, so the absorb timer cannot be the reason for
    // refusing the next particle. Other tests use the same step before their first offer.
    star->update(0.2f);
    ASSERT_TRUE(offer(TC::FT_WATER));
    ASSERT_EQ(star->mState, StarSeed::STATE_FULL);
    star->killMe();
    EXPECT_TRUE(star->mDead);
    EXPECT_EQ(star->mState, StarSeed::STATE_DEAD);
    // The first report is the fill and the second the death, so being full does not stop killMe
    // from reporting.
    ASSERT_EQ(states.calls.size(), 2u);
    EXPECT_EQ(states.calls[1].state, 5);
    ASSERT_EQ(goals.calls.size(), 2u);
    EXPECT_TRUE(goals.calls[0].full);
    EXPECT_TRUE(goals.calls[1].dead);
    // The two flags are exclusive in each report. A listener that saw full earlier must take this
    // later call as the star being lost.
    EXPECT_FALSE(goals.calls[1].full);
}

TEST_F(StarFixture, SteamNeverKillsOozeKillsOnlyAfterThePeriod)
{
    makeStar({});
    star->update(0.2f);
    // The period has already passed, so it is the fluid that is refused, not the moment. Steam is
    // neither absorbed nor deadly.
    EXPECT_FALSE(offer(TC::FT_STEAM));
    EXPECT_TRUE(offer(TC::FT_WATER));
    EXPECT_FALSE(offer(TC::FT_BLACK_OOZE));  // inside the period: it flows past
    EXPECT_EQ(star->mState, StarSeed::STATE_WAITING);
    // 0.16 s is just over the 0.15 s period that began with the water particle, so the star looks
    // at particles again.
    star->update(0.16f);
    // The particle that kills the star is taken out of the level as well.
    EXPECT_TRUE(offer(TC::FT_BLACK_OOZE));
    EXPECT_EQ(star->mState, StarSeed::STATE_DEAD);
    // One call in all: the water absorbed earlier went to the state callback and not to this one.
    ASSERT_EQ(goals.calls.size(), 1u);
    EXPECT_TRUE(goals.calls[0].dead);
    EXPECT_EQ(states.calls.back().state, 5);
    star->update(0.1f);
    // STATE_DEAD comes at once but mDead follows later, so the star can still be shown dying. It
    // is not set after 0.1 s and is set by 0.3 s.
    EXPECT_FALSE(star->mDead);
    star->update(0.2f);
    EXPECT_TRUE(star->mDead);
}

// When the first particle is also the last, the absorb report is left out and the full report
// stands alone.
TEST_F(StarFixture, HatchCountOneSendsOnlyTheFullReport)
{
    makeStar({{"NumParticlesToHatch", 1}});
    star->update(0.2f);
    EXPECT_TRUE(offer(TC::FT_WATER));
    ASSERT_EQ(states.calls.size(), 1u);
    EXPECT_EQ(states.calls[0].state, 4);
}

TEST_F(StarFixture, HatchCountBelowOneIsOne)
{
    makeStar({{"NumParticlesToHatch", 0}});
    // Zero is raised to one, so that a star cannot count as full before it has taken anything.
    EXPECT_EQ(star->mParticlesToHatch, 1);
    star->update(0.2f);
    // With a hatch count of one, a counted particle would fill the star. The ooze must take the
    // death path alone, which the single goal report confirms.
    EXPECT_TRUE(offer(TC::FT_BLACK_OOZE));
    EXPECT_EQ(star->mState, StarSeed::STATE_DEAD);  // killed, not also filled
    EXPECT_EQ(goals.calls.size(), 1u);
}

// Soaking and counting are separate in a sponge. It takes matching particles without waiting for
// the period, puts them in mSpongeStore and counts them one per period in update.
TEST_F(StarFixture, SpongeSoaksFastCountsSlowly)
{
    makeStar({{"IsSponge", 1}});
    star->update(0.2f);
    EXPECT_TRUE(offer(TC::FT_WATER));  // taken at once
    for (int i = 0; i < 5; ++i) {
        // One particle is counted already and four more fit in the store, 1 + 4 = 5, the hatch
        // count. The fifth offer in this loop, i = 4, is refused.
        EXPECT_EQ(offer(TC::FT_WATER), i < 4) << i;  // store + count stops at the hatch count
    }
    EXPECT_EQ(star->mSpongeStore, 4);
    int steps = 0;
    // Nothing is offered here, so the star fills from its store alone. The limit of 200 steps ends
    // the loop if it never does.
    while (star->mState == StarSeed::STATE_WAITING && steps < 200) {
        star->update(kStep);
        ++steps;
    }
    EXPECT_EQ(star->mState, StarSeed::STATE_FULL);
    // Four stored particles at one per 0.15 s need at least 0.6 s.
    EXPECT_GE(steps * kStep, 4 * 0.15f);
    EXPECT_FALSE(star->mWorldShapes.empty());  // a sponge keeps its shapes
}

// A sponge has room for one foreign particle. It is taken out of the level at once but acts only
// when a later update counts it, so the star is still waiting after the offer.
TEST_F(StarFixture, SpongeSwallowsOneForeignParticleThenDies)
{
    makeStar({{"IsSponge", 1}});
    EXPECT_TRUE(offer(TC::FT_BLACK_OOZE));
    EXPECT_FALSE(offer(TC::FT_BLACK_OOZE));
    EXPECT_EQ(star->mState, StarSeed::STATE_WAITING);
    star->update(0.2f);
    EXPECT_EQ(star->mState, StarSeed::STATE_DEAD);
    // Death also ends the sponge behaviour, so nothing is soaked or counted afterwards.
    EXPECT_FALSE(star->mSponge);
    ASSERT_EQ(goals.calls.size(), 1u);
    EXPECT_TRUE(goals.calls[0].dead);
}

// A sponge killed with particles still soaked, or with its spare used, says
// nothing more: no full report for a destroyed star, no second death.
TEST_F(StarFixture, AKilledSpongeCountsNothingMore)
{
    // Each case leaves something uncounted in the sponge when killMe comes: water that would
    // complete the hatch count, or a foreign particle that would cause a second death.
    struct Case {
        char const* what;
        int soaked;    // water soaked after the first particle was counted
        bool foreign;  // the spare used up
    } const cases[] = {{"soaked water", 1, false}, {"spare used", 0, true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // Two particles hatch this star. The first is counted at once, so one more soaked particle
        // would fill it if the count went on after its death.
        makeStar({{"IsSponge", 1}, {"NumParticlesToHatch", 2}});
        // The recorders outlive the star of the previous case, so its calls have to be dropped
        // before this one is checked.
        states.calls.clear();
        goals.calls.clear();
        star->update(0.2f);
        ASSERT_TRUE(offer(TC::FT_WATER));  // counted
        for (int i = 0; i < c.soaked; ++i) {
            ASSERT_TRUE(offer(TC::FT_WATER));
        }
        if (c.foreign) {
            ASSERT_TRUE(offer(TC::FT_BLACK_OOZE));
        }
        star->killMe();
        // Longer than a period, so anything still waiting in the sponge would get its turn to be
        // counted here.
        star->update(0.2f);
        ASSERT_EQ(goals.calls.size(), 1u);
        EXPECT_TRUE(goals.calls[0].dead);
        EXPECT_EQ(states.calls.back().state, 5);
        EXPECT_EQ(states.calls.size(), 2u);  // the absorb report and the death
    }
}

// killMe sets mDead directly, without the delay that follows a death by ooze. The blast settings
// travel with the death report, and BlastPower is given as text to show that it is parsed.
TEST_F(StarFixture, KillMeReportsAndMarksDead)
{
    makeStar({{"BlastPower", "123"}, {"CutsRock", 1}});
    star->killMe();
    EXPECT_TRUE(star->mDead);
    ASSERT_EQ(states.calls.size(), 1u);
    EXPECT_EQ(states.calls[0].state, 5);
    EXPECT_FLOAT_EQ(states.calls[0].blastPower, 123.0f);
    EXPECT_TRUE(states.calls[0].cutsRock);
    star->killMe();
    EXPECT_EQ(states.calls.size(), 1u);  // the state report only once
    // The second killMe repeats the goal report although the state report is held back, so a goal
    // listener may hear of the same death twice.
    EXPECT_EQ(goals.calls.size(), 2u);
}

// A level value that is not a finite number leaves the star's own value.
TEST_F(StarFixture, NonFiniteNumbersInTheLevelFileAreSkipped)
{
    makeStar({{"CutRadius", "2"}, {"BlastRadius", "3"}, {"BlastPower", "4"}, {"TeleportWaitTime", "5"},
              {"TeleportMoveTime", "6"}});
    // Reads the star again at each call, so the same lambda gives the values before and after a
    // change.
    auto values = [this] {
        return std::vector<float>{star->mCutRadius, star->mBlastRadius, star->mBlastPower, star->mTeleportWaitTime,
                                  star->mTeleportMoveTime};
    };
    std::vector<float> const before = values();
    // Shows first that all five keys are read. Otherwise the loop below would also pass for a key
    // that the star ignores.
    EXPECT_EQ(before, (std::vector<float>{2, 3, 4, 5, 6}));
    for (char const* key : {"CutRadius", "BlastRadius", "BlastPower", "TeleportWaitTime", "TeleportMoveTime"}) {
        // "nan" is not a number and "1e40" lies beyond the range of a float, about 3.4e38, so it
        // would turn into infinity.
        for (char const* text : {"nan", "1e40"}) {
            // A list with one key, so a failure message names exactly the key and text that got
            // through.
            PropertyList list;
            list.setValueForKey(key, text);
            star->setProperties(list);
            EXPECT_EQ(values(), before) << key << " " << text;
        }
    }
}

TEST_F(StarFixture, MegaAndBabyStarsStartHidden)
{
    makeStar({{"StarType", "MEGA"}});
    EXPECT_EQ(star->mState, StarSeed::STATE_HIDDEN);
    // Updating alone does not bring a hidden star out. It stays invisible and refuses particles
    // until its state is changed.
    star->update(kStep);
    EXPECT_FALSE(star->mVisible);
    EXPECT_FALSE(offer(TC::FT_WATER));

    // The arrival a trigger would start: fade in, then the blast report.
    star->mState = StarSeed::STATE_ARRIVING;
    // The arrival is timed with the absorb timer, so it has to start from zero. After 0.5 + 0.3 =
    // 0.8 s the star has arrived and is waiting.
    star->mAbsorbTimer = 0.0f;
    star->update(0.5f);
    EXPECT_TRUE(star->mVisible);
    star->update(0.3f);
    EXPECT_EQ(star->mState, StarSeed::STATE_WAITING);
    ASSERT_EQ(states.calls.size(), 1u);
    EXPECT_EQ(states.calls[0].state, 2);
    // The arrival report carries a radius of its own, 7.5 for this star, with no blast property
    // set.
    EXPECT_FLOAT_EQ(states.calls[0].radius, 7.5f);
    EXPECT_EQ(StarSeed::strToStarType("Baby"), StarSeed::STAR_BABY);
}

TEST_F(StarFixture, TeleportStarReportsItsJumpsOnItsOwnPosition)
{
    makeStar({{"StarType", "teleport"}, {"TeleportWaitTime", "1"}});
    // No waypoints are given, so the star uses its own position as the one place to jump to. The
    // jumps are reported although it does not move.
    ASSERT_EQ(star->mWaypoints.size(), 1u);
    EXPECT_FLOAT_EQ(star->mTeleportTimer, 1.0f);
    int jumps = 0;
    std::vector<float> growing;
    // 130 steps are about 2.17 s, enough for two waits of 1 s but not for a third.
    for (int step = 0; step < 130; ++step) {
        // Remembers where this step's reports begin, since one update may add none, one or
        // several.
        size_t const before = states.calls.size();
        star->update(kStep);
        for (size_t i = before; i < states.calls.size(); ++i) {
            if (states.calls[i].state == 3) {
                ++jumps;
                EXPECT_FLOAT_EQ(states.calls[i].radius, 4.0f);
            } else {
                growing.push_back(states.calls[i].radius);
            }
        }
    }
    EXPECT_EQ(jumps, 2);
    ASSERT_FALSE(growing.empty());
    for (size_t i = 1; i < growing.size(); ++i) {
        // A radius smaller than the one before belongs to a new growth, so rises alone are
        // checked. They are reported in steps of at least 0.25, with a little slack for rounding.
        if (growing[i] > growing[i - 1]) {
            EXPECT_GE(growing[i] - growing[i - 1], 0.25f - 1e-4f);
        }
    }
    Vector2 const at = star->getWorldPosition();
    EXPECT_NEAR(at.X, 5.0f, 1e-5f);
    EXPECT_NEAR(at.Y, 5.0f, 1e-5f);
    EXPECT_EQ(star->getPreviousTeleportPos(), Vector2(5, 5));
}

TEST(StarSeedStrip, SixVerticesSpanOneFillRepetition)
{
    Tarrow::PositionTwoTextureColorVert verts[6];
    Ostra::Color const colour(10, 20, 30, 40);
    // Centre (1, 2) and size (4, 2) give half sizes of 2 and 1, so the corners lie at x -1 and 3
    // and at y 1 and 3.
    StarSeed::buildStrip(Vector2(1, 2), 0.0f, Vector2(4, 2), Ostra::Rect(0.25f, 0.5f, 0.25f, 0.125f), 0.3f, -0.6f,
                         colour, verts);
    EXPECT_EQ(verts[0].position, Vector2(-1, 3));
    // The first and last vertices are doubled. The triangles made with them have no area, which
    // lets several strips follow each other in one buffer without a visible join.
    EXPECT_EQ(verts[1].position, verts[0].position);
    EXPECT_EQ(verts[2].position, Vector2(-1, 1));
    EXPECT_EQ(verts[3].position, Vector2(3, 3));
    EXPECT_EQ(verts[4].position, Vector2(3, 1));
    EXPECT_EQ(verts[5].position, verts[4].position);
    // The rectangle starts at (0.25, 0.5) and measures 0.25 by 0.125. The lower left corner gets y
    // = 0.5 + 0.125 = 0.625, so the texture's y grows downwards while the world's y grows upwards.
    EXPECT_EQ(verts[2].texCoord0, Vector2(0.25f, 0.625f));
    EXPECT_EQ(verts[3].texCoord0, Vector2(0.5f, 0.5f));
    EXPECT_NEAR(verts[0].texCoord1.X, 0.3f, 1e-6f);
    EXPECT_NEAR(verts[0].texCoord1.Y, -0.6f, 1e-6f);
    // The second coordinates start at the given offset and grow by exactly one across the sprite:
    // 0.3 + 1 = 1.3 and -0.6 + 1 = 0.4.
    EXPECT_NEAR(verts[4].texCoord1.X, 1.3f, 1e-6f);
    EXPECT_NEAR(verts[4].texCoord1.Y, 0.4f, 1e-6f);
    EXPECT_EQ(verts[3].color, colour);
}

TEST_F(StarFixture, FillTargetFollowsTheCountAndDirection)
{
    makeStar({{"FillDirection", "Down"}});
    // The level a downward filling star starts from while it is empty.
    EXPECT_FLOAT_EQ(star->mFillLevel, 0.85f);
    star->mAbsorbedCount = 2;
    // Two of the five particles lower the target from 0.85 to 0.6.
    EXPECT_FLOAT_EQ(star->fillTarget(), 0.6f);
    star->mState = StarSeed::STATE_FULL;
    // The count is still 2 here, so a full star takes its target from the state and not from the
    // count.
    EXPECT_FLOAT_EQ(star->fillTarget(), 2.0f);
}

// A definition that gives the vortex in its defaults before its sprites
// exist: the vortex still takes the loaded sprite's size (a 16 x 8 frame
// stretched over 4 x 4 units), not the frame's own pixels.
class StarFileTest : public ObjectTest::ContentFixture {};

// The default properties name sprite 0 before it is loaded, so the scale has to be worked out
// again once the sprite's size is known.
TEST_F(StarFileTest, TheVortexTakesTheLoadedSpritesSize)
{
    writeDefinition("/O/teleport_star.hs",
                    "<DefaultProperties><Property name=\"StarType\" value=\"teleport\"/>"
                    "<Property name=\"VortexSpriteIndex\" value=\"0\"/></DefaultProperties>"
                    "<Sprites><Sprite filename=\"/O/sprite.xml\" pos=\"0 0\" angle=\"0\" gridSize=\"4 4\"/></Sprites>");
    StarSeed star(Vector2(5, 5), 0.0f, Vector2(1, 1));
    ObjectTest::LoadRecord record;
    star.init("/O/teleport_star.hs", PropertyList(), record.callback());
    // Checked straight after init, so the load must have finished and reported once by the time
    // init returns.
    ASSERT_EQ(record.calls.size(), 1u);
    ASSERT_TRUE(record.calls[0].loaded);
    EXPECT_EQ(star.mVortexSpriteIndex, 0);
    // Four units over 16 pixels give 0.25, and four units over 8 pixels give 0.5 in the other
    // direction.
    EXPECT_FLOAT_EQ(star.mVortexScale.X, 0.25f);
    EXPECT_FLOAT_EQ(star.mVortexScale.Y, 0.5f);
}

}  // namespace
