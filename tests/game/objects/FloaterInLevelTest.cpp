// Floaters inside a loaded level: two soft bodies placed into each other are
// pushed apart by the world's floater-against-floater contact.
#include "../world/LevelLoadTestSupport.h"

#include "game/objects/Floater.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using LevelTest::LevelFixture;
using LevelTest::objects;
using namespace Tarrow;

std::string floaterAt(std::string const& name, int column, int row)
{
    return "<Object name=\"" + name + "\"><GridLocation value=\"" + std::to_string(column) + "," +
           std::to_string(row) +
           "\"/><Properties><Property name=\"Type\" value=\"floater\"/>"
           "<Property name=\"Filename\" value=\"/Tarrow/Objects/floater.hs\"/></Properties></Object>";
}

// Whether any point mass of `a` lies inside the outline of `b`.
bool pointsInside(Floater* a, Floater* b)
{
    Ostra::ParticleSet* points = a->mPointMasses;
    for (int k = 0; points != nullptr && k <= points->getLastIndexToVisit(); ++k) {
        int shape = -1;
        if (points->mParticles[size_t(k)].mAlive && b->contains(points->mParticles[size_t(k)].mPosition, shape)) {
            return true;
        }
    }
    return false;
}

class FloaterInLevelTest : public LevelFixture {};

TEST_F(FloaterInLevelTest, TwoFloatersPlacedIntoEachOtherArePushedApart)
{
    // A closed box of rock; the crates (2 x 2 units, cells of 0.8) start one
    // cell apart, more than half of each inside the other.
    std::vector<std::string> rows(14, "R" + std::string(28, '.') + "R");
    rows.front() = std::string(30, 'R');
    rows.back() = std::string(30, 'R');
    loadImageAndText(rows, objects(floaterAt("left", 16, 8) + floaterAt("right", 17, 8)));
    ASSERT_EQ(done.calls, 1);
    Floater* left = namedAs<Floater>("left");
    Floater* right = namedAs<Floater>("right");
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    ASSERT_NE(left->mPointMasses, nullptr);
    float const before = std::fabs(right->getWorldPosition().X - left->getWorldPosition().X);
    ASSERT_LT(before, 1.0f);
    ASSERT_TRUE(pointsInside(left, right));

    stepUntil([&] { return !pointsInside(left, right) && !pointsInside(right, left); }, 120);
    stepUntil([] { return false; }, 30);
    EXPECT_FALSE(pointsInside(left, right));
    EXPECT_FALSE(pointsInside(right, left));
    float const after = std::fabs(right->getWorldPosition().X - left->getWorldPosition().X);
    EXPECT_GT(after, 1.6f);
    EXPECT_FALSE(left->mDead);
    EXPECT_FALSE(right->mDead);
}

}  // namespace
