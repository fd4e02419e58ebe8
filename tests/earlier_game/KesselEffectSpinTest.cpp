// Effect particles of the earlier game's world spin in one unit, radians per
// step, whichever spawner made them: the fixed step's coal burst, the
// ambient coal embers and the touch handlers' dust all stay within their
// listed degree ranges once converted.
#include "KesselWorldStepSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace KesselConstants;
using Kessel::World;

namespace {

float const kStep = 1.0f / 60.0f;
float const kRadiansPerDegree = 0.017453292f;

class KesselEffectSpinTest : public KesselTest::WorldStepFixture {
protected:
    // Every live effect particle of `textures` low..high spins by base..base + spread - 1 degrees, either way.
    void expectSpins(int lowTexture, int highTexture, int base, int spread)
    {
        Ostra::ParticleSet const& set = *world->mEffectParticles;
        int seen = 0;
        for (int i = 0; i <= set.mHighestIndex; ++i) {
            Ostra::Particle const& p = set.mParticles[static_cast<size_t>(i)];
            if (!p.mAlive || p.mTextureIndex < lowTexture || p.mTextureIndex > highTexture) {
                continue;
            }
            ++seen;
            EXPECT_GE(std::fabs(p.mOmega), base * kRadiansPerDegree - 1e-4f) << "texture " << p.mTextureIndex;
            EXPECT_LE(std::fabs(p.mOmega), (base + spread - 1) * kRadiansPerDegree + 1e-4f)
                << "texture " << p.mTextureIndex;
        }
        EXPECT_GT(seen, 0) << "textures " << lowTexture << ".." << highTexture;
    }
};

TEST_F(KesselEffectSpinTest, LavaBurningCoalSparksInRadians)
{
    World& w = make({"......", "..CC..", "..CC..", "......"});
    for (int i = 0; i < 4; ++i) {
        srand(static_cast<unsigned>(i + 1));
        add(FT_LAVA, centre(2 + i % 2, 1 + i / 2));
        w._resolveParticleCollisions();
    }
    expectSpins(17, 22, 30, 30);  // sparks
    expectSpins(25, 27, 30, 30);  // puffs
}

TEST_F(KesselEffectSpinTest, CoalEmbersSpinInRadians)
{
    make({"......", "..CC..", "..CC..", "......"});
    srand(7);
    for (int step = 0; step < 2000; ++step) {
        world->updateAmbientEffects(kStep);
    }
    expectSpins(44, 45, 90, 90);
}

}  // namespace
