// A water balloon popping inside a loaded level: the size class of the pop
// (from the fluids it held, then from its steam alone) sets how far the burst
// sprites scatter.
#include "../world/LevelLoadTestSupport.h"

#include "game/objects/WaterBalloon.h"
#include "game/world/GameState.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using LevelTest::LevelFixture;
using LevelTest::objects;
using namespace Tarrow;

class BalloonPopInLevelTest : public LevelFixture {};

TEST_F(BalloonPopInLevelTest, TheLastSizeClassSetsTheBurstSpread)
{
    struct Case {
        char const* what;
        size_t fluids;  // entries reported with the pop
        unsigned steam; // steam the balloon holds
        float spread;   // 1 or 2: offsets up to 0.2 or 0.4 a component
    };
    Case const cases[] = {
        {"small pop", 10, 0, 1.0f},
        {"middle pop", 20, 0, 1.0f},
        {"large pop", 30, 0, 2.0f},
        {"large pop of a little steam", 30, 5, 1.0f},
        {"large pop of much steam", 30, 30, 2.0f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::srand(11);
        loadText(objects("<Object name=\"b\"><Properties>"
                         "<Property name=\"Type\" value=\"waterballoon\"/>"
                         "<Property name=\"Filename\" value=\"/Tarrow/Objects/water_balloon.hs\"/>"
                         "</Properties></Object>"));
        ASSERT_EQ(done.calls, 1);
        done.calls = 0;
        auto* balloon = namedAs<WaterBalloon>("b");
        ASSERT_NE(balloon, nullptr);
        if (c.steam > 0) {
            balloon->addFluidParticles(TC::FT_STEAM, c.steam);
        }
        ASSERT_EQ(balloon->numParticlesOfFluidType(TC::FT_STEAM), int(c.steam));
        ASSERT_EQ(world->mEffectParticles->mLiveCount, 0);

        GameState::BalloonCallbackParameters popped{balloon, WaterBalloon::WBCR_FINGER_POP,
                                                    std::vector<TC::FluidType>(c.fluids, TC::FT_WATER)};
        world->_waterBalloonCallback(&popped);
        ASSERT_EQ(world->mEffectParticles->mLiveCount, 10);
        float widest = 0.0f;
        for (int i = 0; i <= world->mEffectParticles->getLastIndexToVisit(); ++i) {
            Ostra::Particle const& p = world->mEffectParticles->mParticles[size_t(i)];
            if (p.mAlive) {
                Ostra::Vector2 const d = p.mOldPosition - p.mPosition;
                widest = std::max(widest, std::max(std::fabs(d.X), std::fabs(d.Y)));
            }
        }
        EXPECT_LE(widest, 0.2f * c.spread + 1e-4f);
        // Twenty draws: with the wider spread some land past the narrow one.
        if (c.spread > 1.0f) {
            EXPECT_GT(widest, 0.2f + 1e-4f);
        }
    }
}

}  // namespace
