/*
 * Implements two level objects that react to fluid particles touching them. AlgaeHider keeps a
 * stack of grid cells and gives them up when contaminated water or lava arrives, reporting each
 * loss at once. DirtyWall only notes the contact when it is hit; its update then turns the noted
 * water into mud, gives off dirt and fades the wall until it is dead. Both tell the game what
 * happened through mStateCallback and pass a report that lives on the stack, so a listener must
 * copy what it wants to keep.
 */
#include "earlier_game/objects/KesselAlgaeHider.h"

#include "earlier_game/objects/KesselObjectSprites.h"
#include "earlier_game/world/KesselConstants.h"

#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Sound/SoundManager.h"

#include <algorithm>
#include <cmath>

using Ostra::Color;
using Ostra::Property;
using Ostra::PropertyList;
using Ostra::Vector2;

namespace Kessel {

namespace {

// The particle's position, or (0, 0) for a handle that names no slot.
Vector2 particlePosition(Fluids* fluids, ParticleDescription const& particle)
{
    Ostra::FluidParticleSet* set = fluids != nullptr ? fluids->getParticlesForFluid(particle.fluid) : nullptr;
    // The index is checked against the current particle list, but the stamp is not compared, so
    // the result is the position of whatever occupies that slot now.
    if (set == nullptr || particle.index < 0 || size_t(particle.index) >= set->mParticles.size()) {
        return Vector2(0.0f, 0.0f);
    }
    return set->mParticles[size_t(particle.index)].mPosition;
}

}  // namespace

// --- Algae hider ----------------------------------------------------------------------------

AlgaeHider::AlgaeHider(Vector2 position, float angle, Vector2 scale)
    : InteractiveObject(position, angle, scale, false, false),
      // Every hider's properties give "AlgaeCount"; until then it holds nothing.
      mAlgaeCount(0)
{
    mObjectType = OT_ALGAE_HIDER;
}

void AlgaeHider::setProperties(PropertyList const& list)
{
    InteractiveObject::setProperties(list);
    if (Property const* count = list.getValueForKey("AlgaeCount")) {
        mAlgaeCount = count->asInt();
    }
}

void AlgaeHider::update(float dt) { InteractiveObject::update(dt); }

void AlgaeHider::_initFinished() {}

// The result says whether room is left after this call, not whether the cell was stored. With a
// count of 3, the first three calls store and return true, true, false; a fourth stores nothing
// and also returns false.
bool AlgaeHider::addAlgae(GridCell cell)
{
    if (int(mAlgaeCells.size()) < mAlgaeCount) {
        mAlgaeCells.push_back(cell);
    }
    return int(mAlgaeCells.size()) < mAlgaeCount;
}

void AlgaeHider::removeAll()
{
    while (!mAlgaeCells.empty()) {
        // Each cell is reported singly, newest first, with no particle position to give.
        _removeNewest(Vector2(0.0f, 0.0f), false);
    }
}

void AlgaeHider::particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int, bool& remove)
{
    bool const contaminated = particle.fluid == KesselConstants::FT_CONTAMINATED_WATER;
    bool const lava = particle.fluid == KesselConstants::FT_LAVA;
    if (!contaminated && !lava) {
        remove = false;  // steam, water and mud pass through
        return;
    }
    // The particle is used up even when no algae is left to remove.
    remove = true;
    if (mAlgaeCells.empty()) {
        return;
    }
    Vector2 const position = particlePosition(fluids, particle);
    // Contaminated water takes one cell, lava takes them all. The count is fixed here, but the
    // loop still tests for empty because a listener may change the list during a report.
    size_t const n = lava ? mAlgaeCells.size() : 1;
    for (size_t i = 0; i < n && !mAlgaeCells.empty(); ++i) {
        _removeNewest(position, n > 1);
    }
    if (lava) {
        // Closes the run of single reports. Lava on five cells sends five ALGAE_DOT_REMOVED with
        // batch set, then this one, whose position and cell are only placeholders.
        _report(ALGAE_BURNT, Vector2(0.0f, 0.0f), GridCell{0, 0}, true);
    }
}

void AlgaeHider::_removeNewest(Vector2 const& position, bool batch)
{
    GridCell const cell = mAlgaeCells.back();
    // Popped before the report, so a listener that looks at the hider finds the cell already gone.
    mAlgaeCells.pop_back();
    _report(ALGAE_DOT_REMOVED, position, cell, batch);
}

void AlgaeHider::_report(int code, Vector2 const& position, GridCell cell, bool batch)
{
    if (mStateCallback.get() == nullptr) {
        return;
    }
    AlgaeReport report{code, this, position, cell, batch};
    // The local copy keeps the callback alive if the listener replaces or clears mStateCallback
    // while it is being invoked.
    Ostra::SharedPtr<Ostra::Callback> callback = mStateCallback;
    callback->invoke(&report);
}

// --- Dirty wall -------------------------------------------------------------------------------

DirtyWall::DirtyWall(Vector2 position, float angle, Vector2 scale, Fluids* fluids)
    : InteractiveObject(position, angle, scale, false, false),
      mFluids(fluids),
      mTouched(false),
      mLife(1.0f),
      mDirtAccumulator(0.0f),
      mParticleArea(0.0f, 0.0f),
      mPicture(nullptr)
{
}

void DirtyWall::setProperties(PropertyList const& list)
{
    InteractiveObject::setProperties(list);
    if (Property const* area = list.getValueForKey("ParticleArea")) {
        mParticleArea = area->asVector2();
    }
}

void DirtyWall::_initFinished() { mPicture = foregroundSprite(*this, 0, "dirty wall picture"); }

void DirtyWall::particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove)
{
    int const fluid = particle.fluid;
    if (fluid == KesselConstants::FT_WATER || fluid == KesselConstants::FT_CONTAMINATED_WATER ||
        fluid == KesselConstants::FT_LAVA) {
        // The first touch plays the sound and sets a flag that is never cleared here, so later
        // hits are silent and the fading in update cannot be halted. Steam and mud do not start
        // it.
        if (!mTouched) {
            Ostra::SoundManager::getInstancePtr()->playSoundFromGroup(kWashSoundGroup, 1.0f, 1.0f);
        }
        mTouched = true;
        if (fluid == KesselConstants::FT_WATER && mFluids != nullptr) {
            // Stamped now: the slot holds this particle at this moment, whatever stamp the caller's handle carries.
            ParticleDescription const hit = mFluids->handle(fluid, particle.index);
            // A stamp of 0 is taken to mean that the slot holds no particle, so there is nothing
            // to convert later.
            if (hit.stamp != 0) {
                mWaterHits.push_back(hit);
            }
        }
    }
    remove = false;
    _handleCollision(fluids, particle, shape);
}

void DirtyWall::update(float dt)
{
    InteractiveObject::update(dt);

    for (ParticleDescription const& hit : mWaterHits) {
        // A slot freed or reused since the touch holds no water of ours.
        if (mFluids != nullptr && mFluids->particleStamp(hit.fluid, hit.index) == hit.stamp) {
            mFluids->changeParticleToFluidType(KesselConstants::FT_MUD, hit);
        }
    }
    mWaterHits.clear();

    if (!mTouched) {
        return;
    }
    if (mStateCallback.get() != nullptr) {
        if (mLife >= 0.5f) {
            float const halfPi = 1.5707964f;
            // Dirt comes fastest at the first touch and dies away by half life. At life 1 the
            // cosine is 0 and the factor is 1; at 0.75 it is about 0.29; at 0.5 it reaches 0.
            mDirtAccumulator += kDirtPerSecond * dt * (1.0f - std::cos((1.0f - 2.0f * mLife) * halfPi));
        }
        Ostra::SharedPtr<Ostra::Callback> callback = mStateCallback;
        // The accumulator carries fractions between frames, so the amount of dirt does not depend
        // on the frame rate alone: 2.3 sends two reports and leaves 0.3.
        while (mDirtAccumulator >= 1.0f) {
            mDirtAccumulator -= 1.0f;
            DirtReport report{getWorldPosition(), getWorldAngle(), mParticleArea};
            callback->invoke(&report);
        }
    }
    // A touched wall lasts kFadeSeconds in total, however many particles hit it.
    mLife -= dt / kFadeSeconds;
    if (mLife > 0.0f) {
        // The picture stays fully opaque until life drops below 0.75 and then fades in a straight
        // line, for example to 0.4 at life 0.3. Colour and alpha are scaled together.
        float const a = std::min(1.0f, 1.3333334f * mLife);
        if (mPicture != nullptr) {
            mPicture->colour = Color(a, a, a, a);
        }
    } else {
        mDead = true;
    }
}

}  // namespace Kessel
