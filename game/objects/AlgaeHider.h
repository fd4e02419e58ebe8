// Tarrow::AlgaeHider — marks an area of the level in which the world places a
// given number of algae cells when the level loads. It has no behaviour of its
// own during play: fluid particles pass it untouched.
//
// The world scans the hider's box row by row and offers every empty cell whose
// centre lies inside the hider's polygons to addAlgae, turning each accepted
// cell into algae, until addAlgae reports the hider full: the cell that
// fills it is held but stays empty, so a count of n makes at most n - 1
// algae cells. Without "AlgaeCount" the hider accepts no cell.
// Owned by the world like every object; main (game) thread only.
#pragma once

#include "game/objects/InteractiveObject.h"
#include "game/world/Grid.h"

#include <vector>

namespace Tarrow {

class AlgaeHider : public InteractiveObject {
public:
    // Kind 0, inactive, not interactive.
    AlgaeHider(Ostra::Vector2 position, float angle, Ostra::Vector2 scale);

    // The base's keys, then "AlgaeCount" (int; a negative count is taken as 0).
    void setProperties(Ostra::PropertyList const& list) override;
    // The base's step only.
    void update(float dt) override;
    // Particles pass: `remove` is left as the world set it.
    void particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove) override;
    void _initFinished() override;

    // Keeps `cell` while fewer than mAlgaeCount cells are held; returns
    // whether there is still room after the call.
    bool addAlgae(GridCell cell);

    int mAlgaeCount;                   // cells the hider takes
    std::vector<GridCell> mAlgaeCells;  // in the order accepted
};

}  // namespace Tarrow
