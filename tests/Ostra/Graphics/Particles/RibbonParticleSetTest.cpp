// RibbonParticleSet<10>: the exact strip a known trail becomes (read back from
// the sprite batch's records), the fade colour, the quad of an unlimited
// particle, the step, and a ribbon drawn on an offscreen screen.
#include "Ostra/Graphics/Particles/RibbonParticleSet.h"

#include "../GLTestFixture.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Ostra;
using namespace OstraTest;

namespace {

// Checks ribbon particles at two levels. The GL-backed fixture adds ribbons, shapes their trails
// by hand, draws the set into a sprite batch and copies the queued vertices out before the flush,
// so strips can be compared as numbers; one test flushes and reads pixels instead. The second
// fixture checks how adding fills a slot and what a time step changes. Tests write straight into a
// particle's fields after adding it, because adding overwrites several of them, used trail points
// included.
typedef RibbonParticleSet<10> Ribbons;

// A callback that runs a lambda.
class LambdaCallback : public Callback {
public:
    explicit LambdaCallback(std::function<void(void*)> fn) : mFn(std::move(fn)) {}
    void invoke(void* data) override { mFn(data); }

private:
    std::function<void(void*)> mFn;
};

// Turning a colour into text such as "100,50,25,127" lets one comparison cover the four channels
// and makes a failure print them.
std::string describe(Color const& c)
{
    return std::to_string(c.R) + "," + std::to_string(c.G) + "," + std::to_string(c.B) + "," + std::to_string(c.A);
}

// Adds a ribbon of the given life at the origin, size (2, 2), and returns its slot.
RibbonParticle<10>& addRibbon(Ribbons& set, float lifetime, Vector2 const& size = Vector2(2, 2))
{
    int index = -1;
    // EXPECT rather than ASSERT, because a fatal gtest assertion needs a function returning void
    // and this one returns a reference.
    EXPECT_TRUE(set.addParticle(1.0f, Vector2::Zero, Vector2::Zero, 0.0f, size, Vector2::Zero, Vector2::Zero,
                                lifetime, 0.0f, 0, index));
    // The reference points into the set's own storage, so what a test changes through it is what
    // the next draw sees.
    return set.mParticles[index];
}

// Trail points (0, 0), (-1, 0), ..., (-9, 0): a ribbon lying along -x.
void layAlongX(RibbonParticle<10>& p)
{
    for (int k = 0; k < 10; ++k) {
        p.mTrail[k] = Vector2(-float(k), 0.0f);
    }
}

// The vertices of every record of `layer`, in order.
std::vector<PositionTextureColorVert> vertsOnLayer(SpriteBatch const& batch, int layer)
{
    std::vector<PositionTextureColorVert> verts;
    auto it = batch.getLayers().find(layer);
    // An absent layer gives an empty result instead of a failure, so a draw that queues nothing
    // can be checked with empty().
    if (it != batch.getLayers().end()) {
        for (SpriteBatch::DrawAction const* record : it->second) {
            verts.insert(verts.end(), record->verts.begin(), record->verts.end());
        }
    }
    return verts;
}

class RibbonParticleSetTest : public GLDrawingTest {
protected:
    // Draws the set into a fresh batch and returns layer 2's vertices.
    std::vector<PositionTextureColorVert> drawn(Ribbons& set, Color const& color)
    {
        SpriteBatch batch;
        batch.start();
        set.drawParticles(batch, mTexture, color, 2);
        // The vertices are copied between the draw and the flush, so the result does not depend on
        // what flush() does with the batch's records.
        std::vector<PositionTextureColorVert> verts = vertsOnLayer(batch, 2);
        batch.flush();
        return verts;
    }

    void SetUp() override
    {
        GLDrawingTest::SetUp();
        // The texture needs a GL context, so without one it stays null.
        if (sContext) {
            mTexture = solidTexture("white", Color::White);
        }
    }

    void TearDown() override
    {
        // The fixture gives up its reference before the base teardown, so it does not hold the
        // texture beyond that point.
        mTexture = SharedPtr<Texture>();
        GLDrawingTest::TearDown();
    }

    SharedPtr<Texture> mTexture;
};

TEST_F(RibbonParticleSetTest, KnownTrailGivesTheExactStrip)
{
    // The approximation is slightly low: 0.998307 where the exact answer is 1. Trail points here
    // lie 1 apart, so this same factor scales the strip's offsets and the expected positions must
    // include it.
    EXPECT_NEAR(0.998307f, Ribbons::fastInverseSqrt(1.0f), 1e-6f);

    // Two slots but one ribbon: the 22 vertices below also show that the unused slot adds none.
    Ribbons set(2);
    layAlongX(addRibbon(set, 1.0f));
    std::vector<PositionTextureColorVert> v = drawn(set, Color::White);
    // Fatal, because the checks below index up to vertex 21.
    ASSERT_EQ(22u, v.size()) << "one strip of 2N + 2 vertices, no extra joins";

    // Half of the size (2, 2) is 1, and 1 times the approximate inverse length gives r, both
    // across the trail and for the push at the ends.
    float const r = 0.998307f;
    struct Expected {
        int vertex;
        Vector2 position;
    } const corners[] = {
        {1, Vector2(r, r)},           // head, left, pushed forward by half the height
        {2, Vector2(r, -r)},          // head, right
        {3, Vector2(-1.0f, r)},       // second point, no push
        {19, Vector2(-9.0f - r, r)},  // tail, pushed back
        {20, Vector2(-9.0f - r, -r)},
    };
    // Point k owns vertices 1 + 2k (left) and 2 + 2k (right), so point 1 starts at vertex 3 and
    // the tail, point 9, has vertices 19 and 20.
    for (Expected const& e : corners) {
        EXPECT_NEAR(e.position.X, v[e.vertex].position.X, 1e-5f) << "vertex " << e.vertex;
        EXPECT_NEAR(e.position.Y, v[e.vertex].position.Y, 1e-5f) << "vertex " << e.vertex;
    }
    // The first and last vertices repeat their neighbours. That gives triangles of no area, which
    // let one strip follow another without a visible bridge.
    EXPECT_EQ(v[1].position, v[0].position);
    EXPECT_EQ(v[1].texCoord, v[0].texCoord);
    EXPECT_EQ(v[20].position, v[21].position);
    EXPECT_EQ(v[20].texCoord, v[21].texCoord);

    for (int k = 0; k < 10; ++k) {
        // v runs from 0 at the head to 1 at the tail in steps of 1/9, while u is 1 on the left
        // edge and 0 on the right.
        float vCoord = float(k) / 9.0f;
        EXPECT_EQ(Vector2(1.0f, vCoord), v[1 + 2 * k].texCoord) << "point " << k;
        EXPECT_EQ(Vector2(0.0f, vCoord), v[2 + 2 * k].texCoord) << "point " << k;
    }
}

TEST_F(RibbonParticleSetTest, OffsetTurnsWithTheAngleAndTrailPointsThatCoincideGiveNoWidth)
{
    Ribbons set(1);
    RibbonParticle<10>& p = addRibbon(set, 1.0f);
    layAlongX(p);
    p.mOffset = Vector2(0.0f, 5.0f);
    p.mAngle = 90.0f;  // (0, 5) turned a quarter counter-clockwise: (-5, 0)
    // Points 4 and 5 now coincide, so the direction from 4 to 5 has no length. The strip must
    // narrow to a point there and not yield invalid numbers.
    p.mTrail[5] = p.mTrail[4];
    std::vector<PositionTextureColorVert> v = drawn(set, Color::White);
    ASSERT_EQ(22u, v.size());
    // Vertex 3 is the left side of point 1: trail x of -1 plus the turned offset of -5 gives -6,
    // and the half width stays in y. The angle turns the offset only, not the trail itself.
    EXPECT_NEAR(-5.0f - 1.0f, v[3].position.X, 1e-5f);
    EXPECT_NEAR(0.998307f, v[3].position.Y, 1e-5f);
    // Point 4 leads to a coincident point: zero direction, both vertices on the point.
    EXPECT_NEAR(-5.0f - 4.0f, v[9].position.X, 1e-5f);
    EXPECT_NEAR(0.0f, v[9].position.Y, 1e-5f);
    EXPECT_NEAR(0.0f, v[10].position.Y, 1e-5f);
}

TEST_F(RibbonParticleSetTest, ColourFadesWithRemainingLife)
{
    // The tint (200, 100, 50, 255) is multiplied by lifetime / fade-out time, and each channel is
    // cut to a whole number and capped at 255. With 0.25 / 0.5 = 0.5, alpha 127.5 becomes 127.
    // With 1 / 0.5 = 2 the factor itself is not capped: red 400 becomes 255, but green and blue
    // still double to 200 and 100.
    struct Case {
        float lifetime;
        float fadeOut;
        Color expected;
    } const cases[] = {
        {0.25f, 0.5f, Color(100, 50, 25, 127)},  // half of the fade-out time left
        {1.0f, 0.5f, Color(255, 200, 100, 255)}, // twice the fade-out time: saturates
        {0.0001f, 0.5f, Color(0, 0, 0, 0)},
        {0.25f, 0.0f, Color(255, 255, 255, 255)},  // no fade-out time: any life left saturates
    };
    for (Case const& c : cases) {
        Ribbons set(1);
        RibbonParticle<10>& p = addRibbon(set, 1.0f);
        layAlongX(p);
        // Adding sets the fade-out time to 0.5 by itself, so the case's values have to be written
        // afterwards.
        ASSERT_EQ(0.5f, p.mFadeOutTime);
        p.mLifetime = c.lifetime;
        p.mFadeOutTime = c.fadeOut;
        std::vector<PositionTextureColorVert> v = drawn(set, Color(200, 100, 50, 255));
        ASSERT_EQ(22u, v.size());
        for (PositionTextureColorVert const& vert : v) {
            ASSERT_EQ(describe(c.expected), describe(vert.color)) << "lifetime " << c.lifetime;
        }
    }
}

TEST_F(RibbonParticleSetTest, UnlimitedLifeDrawsOnePlainQuad)
{
    Ribbons set(1);
    // A negative lifetime means unlimited. The trail is still laid out below, to show that it
    // plays no part in the quad.
    RibbonParticle<10>& p = addRibbon(set, -1.0f, Vector2(4, 6));
    layAlongX(p);
    p.mPosition = Vector2(10, 20);
    p.mOffset = Vector2(1, 0);
    p.mAngle = 90.0f;
    Color const tint(200, 100, 50, 255);
    std::vector<PositionTextureColorVert> v = drawn(set, tint);

    SpriteBatch reference;
    reference.start();
    // The offset (1, 0) turned by 90 degrees is (0, 1), so the centre is (10, 20) + (0, 1) = (10,
    // 21). The batch takes radians while the particle's angle is in degrees, hence the factor.
    reference.drawQuad(2, mTexture, Vector2(10, 21), 90.0f * 0.017453292f, Vector2(4, 6), tint, VCBM_MODULATE);
    std::vector<PositionTextureColorVert> expected = vertsOnLayer(reference, 2);
    reference.flush();

    // Fatal, because the loop indexes both vectors with one counter.
    ASSERT_EQ(expected.size(), v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        EXPECT_NEAR(expected[i].position.X, v[i].position.X, 1e-5f) << i;
        EXPECT_NEAR(expected[i].position.Y, v[i].position.Y, 1e-5f) << i;
        EXPECT_EQ(describe(tint), describe(v[i].color)) << i;
    }
}

TEST_F(RibbonParticleSetTest, EveryRibbonPassesTheWholeStripWhateverItsTrailCount)
{
    Ribbons set(1);
    RibbonParticle<10>& p = addRibbon(set, 1.0f);
    layAlongX(p);
    // This first draw matters: it fills the set's strip with the ten-point ribbon, whose remains
    // the second draw is checked against.
    std::vector<PositionTextureColorVert> const full = drawn(set, Color::White);
    ASSERT_EQ(22u, full.size());

    // Three points fill vertices 1 to 6, and v now runs over two steps, so point 2 gets 2 / 2 = 1.
    // The strip keeps its length of 22, so vertices 7 to 21, the closing copy included, are not
    // rewritten.
    p.mTrailCount = 3;
    std::vector<PositionTextureColorVert> const v = drawn(set, Color::White);
    ASSERT_EQ(22u, v.size());
    // The three points are written afresh, the tail of this shorter ribbon at v = 1...
    EXPECT_NEAR(-2.0f - 0.998307f, v[6].position.X, 1e-5f);
    EXPECT_EQ(Vector2(0.0f, 1.0f), v[6].texCoord);
    // ...and the rest of the strip is what the full ribbon left there.
    for (size_t i = 7; i < 22; ++i) {
        EXPECT_EQ(full[i].position, v[i].position) << i;
        EXPECT_EQ(full[i].texCoord, v[i].texCoord) << i;
    }
}

TEST_F(RibbonParticleSetTest, RibbonsJoinInOneRecordAndAnEmptyTextureDrawsNothing)
{
    Ribbons set(2);
    layAlongX(addRibbon(set, 1.0f));
    layAlongX(addRibbon(set, 1.0f));
    // Two strips of 22 make 44: no joining vertices are added between them.
    EXPECT_EQ(44u, drawn(set, Color::White).size()) << "two ribbons share one record, joined by their end copies";

    SpriteBatch batch;
    batch.start();
    set.drawParticles(batch, SharedPtr<Texture>(), Color::White, 2);
    EXPECT_TRUE(vertsOnLayer(batch, 2).empty()) << "no texture, nothing drawn";
    batch.flush();
}

TEST_F(RibbonParticleSetTest, DrawnRibbonCoversItsBandOnScreen)
{
    Ribbons set(1);
    RibbonParticle<10>& p = addRibbon(set, 5.0f, Vector2(8, 2));
    for (int k = 0; k < 10; ++k) {
        // The head is at x = 50 and the tail at 50 - 36 = 14. Size (8, 2) reaches 4 to either side
        // of y = 32, and the ends are pushed out by about 1.
        p.mTrail[k] = Vector2(50.0f - 4.0f * k, 32.0f);  // head on the right, tail to the left
    }
    SpriteBatch batch;
    batch.start();
    set.drawParticles(batch, mTexture, Color(0, 255, 0, 255), 0);
    batch.flush();
    // Qualified, because the fixture's own drawn(set, colour) hides the base class's version
    // without arguments.
    GLDrawingTest::drawn();

    EXPECT_TRUE(near(pixel(30, 32), Color(0, 255, 0, 255)));
    // Row 29 is 3 from the trail and inside the half width of 4. Row 26 is 6 away and column 58
    // lies past the head's end near 51, so both stay black.
    EXPECT_TRUE(near(pixel(30, 29), Color(0, 255, 0, 255))) << "8 wide across the trail";
    EXPECT_TRUE(near(pixel(30, 26), Color(0, 0, 0, 255)));
    EXPECT_TRUE(near(pixel(58, 32), Color(0, 0, 0, 255)));
}

// ---------------------------------------------------------------------------
// Slots and the step need no GL.

class RibbonStepTest : public testing::Test {
protected:
    void SetUp() override
    {
        mSavedSeverity = Logger::mMinimalSeverityToLog;
        // The minimal severity is a static shared with other tests. It is lowered here so that the
        // message about a full set is not filtered out, and TearDown() puts the saved value back.
        Logger::mMinimalSeverityToLog = Logger::SV_VERBOSE;
    }
    void TearDown() override { Logger::mMinimalSeverityToLog = mSavedSeverity; }

    int mSavedSeverity = 0;
};

TEST_F(RibbonStepTest, AddFillsTheSlotAndTheTrailAndKeepsWhatGameCodeSet)
{
    Ribbons set(1);
    EXPECT_EQ(0, set.mHighestIndex);
    EXPECT_EQ(22, set.mStripLength);
    EXPECT_EQ(describe(Color(0, 0, 0, 255)), describe(set.mStripColors[21]));
    // With a single slot the next add must reuse this one, so values placed in it beforehand show
    // what adding keeps and what it resets.
    RibbonParticle<10>& slot = set.mParticles[0];
    EXPECT_EQ(10, slot.mTrailCount);
    EXPECT_EQ(1, slot.mStep);
    EXPECT_EQ(0.1f, slot.mFadeOutTime);
    slot.mOffset = Vector2(3, 4);
    slot.mCounter = 7;
    // A count of 4 limits the fill to points 0 to 3. Point 6 gets a marker that must survive.
    slot.mTrailCount = 4;
    slot.mTrail[6] = Vector2(-1, -1);

    int index = -1;
    ASSERT_TRUE(set.addParticle(4.0f, Vector2(1, 2), Vector2(0, 2), 30.0f, Vector2(5, 6), Vector2(7, 8),
                                Vector2(9, 10), 2.5f, 11.0f, 3, index));
    EXPECT_EQ(0, index);
    // Mass 4 is stored as its inverse, 1 / 4.
    EXPECT_EQ(0.25f, slot.mInvMass);
    EXPECT_EQ(2.5f, slot.mTotalLifetime);
    EXPECT_EQ(0.5f, slot.mFadeOutTime);
    // The fifth argument, (5, 6), comes back as the end size, not the sixth, (7, 8).
    EXPECT_EQ(Vector2(5, 6), slot.mEndSize);
    EXPECT_EQ(Vector2(3, 4), slot.mOffset);
    EXPECT_EQ(0, slot.mCounter);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(Vector2(1, 2), slot.mTrail[k]) << k;
    }
    EXPECT_EQ(Vector2(-1, -1), slot.mTrail[6]) << "only the used points are set";

    std::string log = captureStderr([&] {
        // The only slot is still alive, so this add must fail, log a message and overwrite the
        // earlier index 0 with -1.
        EXPECT_FALSE(set.addParticle(1.0f, Vector2::Zero, Vector2::Zero, 0.0f, Vector2::One, Vector2::Zero,
                                     Vector2::Zero, 1.0f, 0.0f, 0, index));
    });
    EXPECT_EQ(-1, index);
    EXPECT_NE(std::string::npos, log.find("No more free particles!!!"));
}

TEST_F(RibbonStepTest, StepAgesMovesAndLeavesSpinAndTrailAlone)
{
    Ribbons set(3);
    int a = -1, b = -1, c = -1;
    set.addParticle(2.0f, Vector2(0, 0), Vector2(-1, 0), 0.0f, Vector2::One, Vector2::Zero, Vector2(0, 8), 1.0f,
                    5.0f, 0, a);
    set.addParticle(1.0f, Vector2(5, 5), Vector2(5, 5), 0.0f, Vector2::One, Vector2::Zero, Vector2::Zero, 0.7f, 0.0f,
                    0, b);
    set.addParticle(0.5f, Vector2(9, 9), Vector2(9, 9), 0.0f, Vector2::One, Vector2::Zero, Vector2(3, 3), -1.0f,
                    0.0f, 0, c);
    // The marker would be lost if the step shifted or refilled the trail.
    set.mParticles[a].mTrail[3] = Vector2(-7, 1);

    int calls = 0;
    Ribbons* seen = nullptr;
    // The callback's data is the address of a pointer to the set, not the set itself, hence the
    // double pointer in the cast.
    set.mPostUpdateCallback = SharedPtr<Callback>(new LambdaCallback([&](void* data) {
        ++calls;
        seen = *static_cast<Ribbons**>(data);
    }));

    set.updateParticles(0.5f);
    RibbonParticle<10> const& pa = set.mParticles[a];
    // x' = x + (1 - damping)(x - x_old) + a dt², a = force / mass = (0, 4).
    EXPECT_FLOAT_EQ(1.0f - 0.0001f, pa.mPosition.X);
    EXPECT_FLOAT_EQ(1.0f, pa.mPosition.Y);
    EXPECT_EQ(Vector2(0, 0), pa.mOldPosition);
    EXPECT_FLOAT_EQ(2.0f, pa.mVelocity.Y);
    // The force is used up by the step; a lasting force has to be supplied again before the next
    // one.
    EXPECT_EQ(Vector2::Zero, pa.mForce);
    EXPECT_EQ(0.0f, pa.mAngle) << "spin is not applied";
    EXPECT_EQ(Vector2(-7, 1), pa.mTrail[3]) << "the trail is game code's";
    EXPECT_EQ(Vector2(0, 0), pa.mTrail[0]);
    EXPECT_FLOAT_EQ(0.5f, pa.mLifetime);
    EXPECT_FLOAT_EQ(-1.0f, set.mParticles[c].mLifetime) << "unlimited life does not age";
    EXPECT_EQ(2.0f, set.mParticles[c].mInvMass);
    EXPECT_EQ(Vector2(10.5f, 10.5f), set.mParticles[c].mPosition) << "(3, 3) x 2 x 0.5²";
    EXPECT_EQ(1, calls);
    EXPECT_EQ(&set, seen);

    EXPECT_TRUE(set.mParticles[b].mAlive);
    // After the second step b is at 0.7 - 1.0 = -0.3 and a at exactly 0, so reaching zero already
    // ends a particle. Only c, whose life is unlimited, remains in the live count.
    set.updateParticles(0.5f);
    EXPECT_FALSE(set.mParticles[b].mAlive) << "0.7 s of life is gone";
    EXPECT_FALSE(set.mParticles[a].mAlive) << "1 s of life is gone";
    EXPECT_EQ(1, set.mLiveCount);
    EXPECT_EQ(2, calls);
}

}  // namespace
