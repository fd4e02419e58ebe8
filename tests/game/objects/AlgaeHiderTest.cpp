// The algae hider: how many offered cells it keeps, and that fluid passes it.
#include "game/objects/AlgaeHider.h"
#include "game/world/Fluids.h"

#include <gtest/gtest.h>

#include <algorithm>

using Ostra::PropertyList;
using Ostra::Vector2;
using Tarrow::AlgaeHider;
using Tarrow::GridCell;

namespace {

TEST(AlgaeHider, KindAndFlags)
{
    AlgaeHider hider(Vector2(0, 0), 0.0f, Vector2(1, 1));
    EXPECT_EQ(hider.mType, Tarrow::KIND_ALGAE_HIDER);
    EXPECT_FALSE(hider.mActive);
    EXPECT_FALSE(hider.mInteractive);
}

TEST(AlgaeHider, KeepsTheFirstCellsOfferedUpToItsCount)
{
    struct Case {
        char const* what;
        char const* count;  // nullptr: key absent
        size_t kept;
        size_t offered;     // the world stops at the first offer that leaves no room
        bool roomLeft;
    };
    Case const cases[] = {
        {"three of ten", "3", 3, 3, false},
        {"no count given takes none", nullptr, 0, 1, false},
        {"a negative count takes none", "-2", 0, 1, false},
        {"more room than cells", "20", 10, 10, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        AlgaeHider hider(Vector2(0, 0), 0.0f, Vector2(1, 1));
        PropertyList properties;
        if (c.count != nullptr) {
            properties.setValueForKey("AlgaeCount", c.count);
        }
        hider.setProperties(properties);

        // The world stops offering once the hider reports no room left; the
        // cell that filled it is held too (the world leaves that one empty).
        size_t offered = 0;
        for (int x = 0; x < 10; ++x) {
            ++offered;
            if (!hider.addAlgae(GridCell(x, 7))) {
                break;
            }
        }
        ASSERT_EQ(hider.mAlgaeCells.size(), c.kept);
        for (size_t i = 0; i < c.kept; ++i) {
            EXPECT_EQ(hider.mAlgaeCells[i], GridCell(int(i), 7));
        }
        EXPECT_EQ(offered, c.offered);
        // A full hider refuses later offers and changes nothing.
        EXPECT_EQ(hider.addAlgae(GridCell(99, 99)), c.roomLeft);
        EXPECT_EQ(hider.mAlgaeCells.size(), c.roomLeft ? c.kept + 1 : c.kept);
    }
}

TEST(AlgaeHider, ParticlesPassUntouched)
{
    AlgaeHider hider(Vector2(0, 0), 0.0f, Vector2(1, 1));
    for (bool set : {false, true}) {
        bool remove = set;
        hider.particleHasCollided(nullptr, Tarrow::ParticleDescription{TC::FT_WATER, 0}, 0, remove);
        EXPECT_EQ(remove, set);
    }
}

}  // namespace
