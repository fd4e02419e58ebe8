/*
 * Keeps grid cells offered to it, up to a count read from the level's properties. The count starts
 * at 0, so setProperties has to run before addAlgae can accept a cell.
 */
#include "game/objects/AlgaeHider.h"

using Ostra::Property;
using Ostra::PropertyList;
using Ostra::Vector2;

namespace Tarrow {

AlgaeHider::AlgaeHider(Vector2 position, float angle, Vector2 scale)
    : InteractiveObject(position, angle, scale, false, false)
    , mAlgaeCount(0)
{
    mType = KIND_ALGAE_HIDER;
}

void AlgaeHider::setProperties(PropertyList const& list)
{
    InteractiveObject::setProperties(list);
    Property const* count = list.getValueForKey("AlgaeCount");
    if (count != nullptr) {
        int const value = count->asInt();
        mAlgaeCount = value > 0 ? value : 0;
    }
}

void AlgaeHider::update(float dt) { InteractiveObject::update(dt); }

void AlgaeHider::particleHasCollided(Fluids*, ParticleDescription const&, int, bool&) {}

void AlgaeHider::_initFinished() {}

bool AlgaeHider::addAlgae(GridCell cell)
{
    if (int(mAlgaeCells.size()) < mAlgaeCount) {
        mAlgaeCells.push_back(cell);
    }
    // Asked after the push: with a count of 3 the calls return true, true, false, yet the third
    // cell is held.
    return int(mAlgaeCells.size()) < mAlgaeCount;
}

}  // namespace Tarrow
