// What a loaded object does to the level around it: the ground cut free
// around bobbers, flip switches and drains, the cells a drain or an object's
// shape clears or fills, the lists the world keeps of some kinds, and the
// fluids the level's endless open spouts give.
//
// Every change here happens while the level loads: each object's load
// answers before the load completes, and the terrain meshes are built only
// when it does, so the cells changed here are meshed with the rest.
#include "earlier_game/world/KesselWorld.h"

#include "earlier_game/objects/KesselAlgaeHider.h"
#include "earlier_game/objects/KesselBobber.h"
#include "earlier_game/objects/KesselIcyHot.h"
#include "earlier_game/objects/KesselInteractiveObject.h"
#include "earlier_game/objects/KesselSpout.h"
#include "earlier_game/objects/KesselSwitch.h"

#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <cmath>

namespace Kessel {

using namespace KesselConstants;

namespace {

constexpr float kHalfPi = 1.5707964f;

// Parts of a definition file name that make an object a drain: it cuts its
// hole above itself instead of the cuts of the other kinds.
char const* const kDrainFileParts[] = {"basic_drain.hs", "broken_pipe.hs", "broken_pipe_grumbo.hs",
                                       "quorrel_drain.hs"};
char const* const kQuorrelDrainFilePart = "quorrel_drain.hs";

bool isDrainLike(std::string const& file)
{
    return std::any_of(std::begin(kDrainFileParts), std::end(kDrainFileParts),
                       [&file](char const* part) { return Ostra::StringHelper::stringContains(file, part); });
}

// The point `lengths` times the object's scale length along its own up
// direction (its angle turned a quarter) from its position.
Ostra::Vector2 pointAbove(InteractiveObject& object, float lengths)
{
    float const up = object.getWorldAngle() + kHalfPi;
    float const reach = lengths * object.getWorldScale().length();
    return object.getWorldPosition() + Ostra::Vector2(std::cos(up), std::sin(up)) * reach;
}

}  // namespace

void World::_applyObjectLoadEffects(InteractiveObject* object)
{
    if (object == nullptr) {
        return;
    }
    // The cut radii are world units, as every capsule cut's.
    if (object->mObjectType == OT_BOBBER) {
        if (auto* bobber = dynamic_cast<StarSeed*>(object)) {
            _cutAroundBobber(bobber);
        }
    } else if (!isDrainLike(object->mFileName)) {
        _applyPlainObjectLoadEffects(object);
    } else if (auto* drain = dynamic_cast<Spout*>(object)) {
        if (drain->mCutHole) {
            Ostra::Vector2 const at = pointAbove(*drain, 2.0f);
            _clearMaterialInCapsule(at, at, static_cast<float>(DRAIN_CUT_RADIUS), {MT_DIRT}, false, false, true);
        }
        if (Ostra::StringHelper::stringContains(drain->mFileName, kQuorrelDrainFilePart)) {
            _emptyCellsInShape(drain, drain->mQuorrelShapeIndex);
        }
    }
    if (object->mClearMaterialGrid) {
        _fillMaterialGridUsingObjectShape(object, MT_ROOM_MARKER, true);
    }
}

void World::_cutAroundBobber(StarSeed* bobber)
{
    // A mega bobber sits in a hollow of any ground; the others only in dirt.
    // Special bobbers cut from the nearest grid corner, so their hollow is even.
    std::vector<int> materials{MT_DIRT};
    if (bobber->mStarType == StarSeed::STAR_MEGA) {
        materials = {MT_DIRT, MT_ROCK, MT_ROCK_HIGHLIGHT, MT_ROCK_SHADOW, MT_ALGAE, MT_COAL};
    }
    Ostra::Vector2 const at = bobber->getWorldPosition();
    _clearMaterialInCapsule(at, at, bobber->mCutRadius, materials, false, false, false,
                            bobber->mStarType != StarSeed::STAR_NORMAL);
    if (bobber->mAllowedFluid == FT_CONTAMINATED_WATER &&
        std::find(mPoisonBobbers.begin(), mPoisonBobbers.end(), bobber) == mPoisonBobbers.end()) {
        mPoisonBobbers.push_back(bobber);
    }
}

void World::_applyPlainObjectLoadEffects(InteractiveObject* object)
{
    if (object->mObjectType == OT_SPOUT) {
        auto* spout = dynamic_cast<Spout*>(object);
        int const fluid = spout != nullptr && !spout->mParticleQueue.empty() ? spout->mParticleQueue.front().fluid : -1;
        if (spout != nullptr && spout->mSpoutType == Spout::SPOUT_OPEN && spout->mInfinite && fluid >= 0 &&
            fluid < NUM_FLUID_TYPES) {
            mFluidFromSpout[fluid] = true;
        }
    } else if (object->mObjectType == OT_SWITCH) {
        auto* sw = dynamic_cast<Switch*>(object);
        if (sw != nullptr && sw->mSwitchType == Switch::SWITCH_FLIP) {
            Ostra::Vector2 const at = pointAbove(*sw, 5.0f);
            _clearMaterialInCapsule(at, at, static_cast<float>(SWITCH_CUT_RADIUS), {MT_DIRT}, false, false, true);
        }
    } else if (object->mObjectType == OT_ICY_HOT) {
        auto* icy = dynamic_cast<IcyHot*>(object);
        if (icy != nullptr && icy->isIcicle() && std::find(mIcyHots.begin(), mIcyHots.end(), icy) == mIcyHots.end()) {
            mIcyHots.push_back(icy);
        }
    } else if (object->mObjectType == OT_ALGAE_HIDER) {
        if (auto* hider = dynamic_cast<AlgaeHider*>(object)) {
            _addAlgaeHiderAlgaeDots(hider);
        }
    }
}

void World::_emptyCellsInShape(InteractiveObject* object, int shape)
{
    if (mGrid == nullptr || mMaterialGrid == nullptr || object->mAABB.Validity == 0) {
        return;
    }
    GridCell const a = mGrid->getCellForPos(object->mAABB.Min);
    GridCell const b = mGrid->getCellForPos(object->mAABB.Max);
    for (int y = std::min(a.y, b.y); y <= std::max(a.y, b.y); ++y) {
        for (int x = std::min(a.x, b.x); x <= std::max(a.x, b.x); ++x) {
            GridCell const cell(x, y);
            if (object->shapeContains(mGrid->getCellPos(cell), shape)) {
                _removeCell(cell);
            }
        }
    }
}

}  // namespace Kessel
