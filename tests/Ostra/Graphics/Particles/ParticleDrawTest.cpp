// Particles on an offscreen screen: a ParticleSet drawn through the sprite
// batch, and fluid teardrops drawn as one triangle strip the way a fluid
// renderer would draw them (pixels compared with a small tolerance).
#include "Ostra/Graphics/Particles/FluidParticleSet.h"
#include "Ostra/Graphics/Particles/ParticleSet.h"

#include "../GLTestFixture.h"
#include "Ostra/Graphics/SpriteBatch.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Ostra;
using namespace OstraTest;

namespace {

class ParticleDrawTest : public GLDrawingTest {};

TEST_F(ParticleDrawTest, SetDrawsEachParticleWithItsTextureAgeColourAndTurnedOffset)
{
    // The world passes an empty handle for a texture that is still loading.
    std::vector<SharedPtr<Texture>> textures = {solidTexture("red", kRed), solidTexture("green", kGreen),
                                                SharedPtr<Texture>()};
    ParticleSet set(4);
    int index;
    // Unlimited life: own size, plain colour.
    set.addParticle(1.0f, Vector2(16, 16), 0.0f, Vector2(12, 12), index);
    // A quarter of a second left of a fade-out of half a second: half colour.
    set.addParticle(1.0f, Vector2(48, 16), Vector2(48, 16), 0.0f, Vector2(12, 12), Vector2::Zero, Vector2::Zero,
                    1.0f, 0.0f, 1, index);
    set.mParticles[index].mLifetime = 0.25f;
    // Its texture still loading: skipped.
    set.addParticle(1.0f, Vector2(16, 48), Vector2(16, 48), 0.0f, Vector2(12, 12), Vector2::Zero, Vector2::Zero,
                    -1.0f, 0.0f, 2, index);
    // Offset (10, 0) turned by 90 degrees: drawn at (40, 50), not (50, 40).
    set.addParticle(1.0f, Vector2(40, 40), 90.0f, Vector2(6, 6), index);
    set.mParticles[index].mOffset = Vector2(10, 0);

    SpriteBatch batch;
    batch.start();
    set.drawParticles(batch, textures, Color::White, 3);
    batch.flush();
    drawn();

    EXPECT_TRUE(near(pixel(16, 16), kRed));
    EXPECT_TRUE(near(pixel(48, 16), Color(0, 127, 0, 255)));
    EXPECT_TRUE(near(pixel(16, 48), kBlack));
    EXPECT_TRUE(near(pixel(40, 50), kRed));
    EXPECT_TRUE(near(pixel(50, 40), kBlack));
    EXPECT_TRUE(near(pixel(30, 30), kBlack));
}

TEST_F(ParticleDrawTest, SingleTextureFormScalesSizesAndAgesColourOnRequest)
{
    SharedPtr<Texture> red = solidTexture("red", kRed);
    ParticleSet set(1);
    int index;
    set.addParticle(1.0f, Vector2(32, 32), Vector2(32, 32), 0.0f, Vector2(4, 4), Vector2::Zero, Vector2::Zero, 1.0f,
                    0.0f, 0, index);
    set.mParticles[index].mLifetime = 0.25f;

    struct Case {
        bool ageColor;
        Color centre;
    } const cases[] = {{false, kRed}, {true, Color(127, 0, 0, 255)}};
    for (Case const& c : cases) {
        clear(kBlack);
        SpriteBatch batch;
        batch.start();
        set.drawParticles(batch, red, Color::White, 0, 4.0f, c.ageColor);
        batch.flush();
        drawn();
        EXPECT_TRUE(near(pixel(32, 32), c.centre)) << "ageColor " << c.ageColor;
        EXPECT_TRUE(near(pixel(38, 32), c.centre)) << "16 wide, not 4";
        EXPECT_TRUE(near(pixel(42, 32), kBlack));
    }
}

TEST_F(ParticleDrawTest, FluidTeardropsDrawAsOneJoinedStrip)
{
    FluidParticleSet set;
    set.initParticles(4);
    int index;
    set.addParticle(1.0f, Vector2(16, 32), Vector2(16, 16), index);
    set.mParticles[index].mSignValue = -1.0f;
    // Moving up the screen: its trail hangs 20 points below it.
    set.addParticle(1.0f, Vector2(48, 32), Vector2(16, 16), index);
    set.mParticles[index].mSignValue = 1.0f;
    set.mParticles[index].mTrail[1] = Vector2(48, 42);
    set.mParticles[index].mTrail[2] = Vector2(48, 52);

    std::vector<PositionTextureColorVert> verts(2 * FluidParticleSet::kVertsPerParticle);
    unsigned int count = 0;
    set.drawIntoVertBuffer(verts.data(), count, kRed, kGreen, kBlue, 1, true, 2, 0.0f);
    ASSERT_EQ(20u, count);

    GraphicsGL::setActiveTexture(0);
    GraphicsGL::setTextureEnabled(false);
    GraphicsGL::enableVertexClientState();
    GraphicsGL::disableTextureClientState();
    GraphicsGL::enableColorClientState();
    glVertexPointer(2, GL_FLOAT, sizeof(PositionTextureColorVert), &verts[0].position);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(PositionTextureColorVert), &verts[0].color);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(count));
    drawn();

    EXPECT_TRUE(near(pixel(16, 32), kRed));
    EXPECT_TRUE(near(pixel(16, 43), kBlack));  // a resting drop has no tail
    EXPECT_TRUE(near(pixel(48, 32), kBlue));
    EXPECT_TRUE(near(pixel(48, 50), kBlue));  // the tail
    EXPECT_TRUE(near(pixel(48, 59), kBlack));
    EXPECT_TRUE(near(pixel(32, 32), kBlack));  // the joining triangles are empty
}

}  // namespace
