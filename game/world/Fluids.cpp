/*
 * Sets up and tears down the particle store and keeps its three views of a particle in step: the
 * slot in a fluid's set, the handle in a grid cell's list and the slot's generation count. Adding
 * fills a slot but no cell list; the particle holds kNoCell until a grid update files it. Removing
 * and converting edit the cell lists at once, so a list holds no handle of a particle taken out
 * through these methods. The grid is sized from mH, which has to pass _acceptH first, and a
 * rebuild starts with empty lists.
 */
#include "game/world/Fluids.h"

#include "game/world/FluidGridTools.h"

#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Utilities/Logger.h"

#include <algorithm>
#include <cmath>

namespace Tarrow {

using FluidGridTools::cellCount;

// The order of the body matters: mH is checked before the constraint distance and the grid are
// derived from it. The grid pointers start null because _buildGrid deletes the previous grids
// before making new ones.
Fluids::Fluids(int particlesPerFluid, Ostra::AABB const& bounds)
    : mFluids(TC::NUM_FLUID_TYPES),
      mGravityDirection(0.0f, -1.0f),
      mParticlesPerFluid(particlesPerFluid),
      mPairs(kMaxPairs),
      mPairCount(0),
      mBehaviorTable(),
      mBounds(bounds),
      mGrid(nullptr),
      mNeighborGrid(nullptr),
      mCellParticles(nullptr),
      mGravity(TC::GRAVITY),
      mCollisionDistance(TC::COLLISION_DISTANCE),
      mH(TC::H_DISTANCE),
      mHSquared(TC::H_DISTANCE_SQR),
      mGridH(TC::H_DISTANCE),
      mConstraintDistance(0.0f),
      mConstraintDistanceSquared(0.0f),
      mSizeDensityMin(0.0f),
      mSizeDensityMax(1.0f),
      mVertsPerFluid(0),
      mVertCapacity(0),
      mVertCount(),
      mVertexArray(0),
      mVertexBuffer(0),
      mGraphicsReady(false),
      mBubbles(nullptr),
      mBubbleFrameCounter(0)
{
    Ostra::ValueTweaker::mapTweakableValue("GRAVITY", &mGravity, this);
    Ostra::ValueTweaker::mapTweakableValue("COLLISION_DISTANCE", &mCollisionDistance, this);
    Ostra::ValueTweaker::mapTweakableValue("H_DISTANCE", &mH, this);
    Ostra::ValueTweaker::mapTweakableValue("H_DISTANCE_SQR", &mHSquared, this);
    Ostra::ValueTweaker::mapTweakableValue("PARTICLE_SIZE_DENSITY_MIN", &mSizeDensityMin, this);
    Ostra::ValueTweaker::mapTweakableValue("PARTICLE_SIZE_DENSITY_MAX", &mSizeDensityMax, this);

    // Comes after the binding and before the first use of mH, so both the constraint distance and
    // the first grid rest on an accepted radius.
    _acceptH(TC::H_DISTANCE);
    // Taken once: retuning h later moves the grid but not the minimum distance.
    mConstraintDistance = mH * TC::CONSTRAINT_DISTANCE_FACTOR;
    mConstraintDistanceSquared = mConstraintDistance * mConstraintDistance;

    // A negative count gives empty sets instead of wrapping to a huge unsigned number.
    unsigned int const slots = static_cast<unsigned int>(std::max(particlesPerFluid, 0));
    // Generations start at 0 and the first particle in a slot makes it 1, so 0 means the slot was
    // never filled.
    mSlotGenerations.assign(TC::NUM_FLUID_TYPES, std::vector<uint32_t>(slots, 0u));
    for (int f = 0; f < TC::NUM_FLUID_TYPES; ++f) {
        Ostra::FluidParticleSet* set = new Ostra::FluidParticleSet();
        set->initParticles(slots);
        if (f == TC::FT_STEAM) {
            // Steam drifts: it loses more of its motion per step than the liquids.
            set->mIntegrator.mDamping = 0.01f;
        }
        mFluids[f].description = TC::FluidDescriptions[f];
        mFluids[f].particles = set;
        mFluids[f].used = false;
    }

    // The client copy of the vertex buffer, and its GL side where a context
    // is current; without one, the GL side waits for the first draw.
    _allocateClientArray();
    // Asked once and kept, so the buffer, the targets and the bubble textures are either all made
    // here or all left to the first draw.
    bool const withGL = _glContextIsCurrent();
    if (withGL) {
        _initVertexBuffer();
    }

    _buildGrid();
    // One entry for every slot of every fluid, matching the key fluid x mParticlesPerFluid + slot.
    // With 500 slots per fluid there are 1500 entries, and slot 10 of fluid 2 has key 1010.
    size_t const stepSlots = static_cast<size_t>(TC::NUM_FLUID_TYPES) * slots;
    mSearch.reserve(static_cast<int>(stepSlots));
    mStepPosition.resize(stepSlots);
    mStepVelocity.resize(stepSlots);
    mStepForce.resize(stepSlots);
    mStepDensity.resize(stepSlots);
    mStepMass.resize(stepSlots);
    mStepSpeed.resize(stepSlots);
    mStepGeneration.resize(stepSlots);
    mStepSame.resize(stepSlots);
    mStepBlocksSteam.resize(stepSlots);
    mPairKeys.resize(kMaxPairs);
    // Partners are measured four at a time: room for a group past the last.
    for (std::vector<float>* found : {&mFoundDistance, &mFoundNx, &mFoundNy, &mFoundQ}) {
        // A group of four is written whole: 5 partners fill 8 entries, so a list sized to the
        // exact slot count could be overrun.
        found->resize(stepSlots + 4);
    }
    mFoundKey.resize(stepSlots + 4);
    mFoundFluid.resize(stepSlots + 4);

    mCollisionRecords.reserve(TC::DEFAULT_COLLISION_RECORD_AMOUNT);
    for (int& count : mVertCount) {
        count = 0;
    }

    Ostra::Logger::printf("Tarrow", Ostra::Logger::SV_DEBUG, "Fluids::ctor() - pre gl error check\n");
    if (withGL) {
        Ostra::GraphicsGL::checkForError();
        _setupRenderTextureBuffer();
    }
    _initParticles();
    if (withGL) {
        _loadBubbleTextures();
        // Set last, once buffers, targets and textures have all been requested.
        mGraphicsReady = true;
    }
}

Fluids::~Fluids()
{
    for (Fluid& fluid : mFluids) {
        delete fluid.particles;
        fluid.particles = nullptr;
    }
    // Frees through the list, not through mBehaviorTable: the table holds the same pointer in both
    // orders, and a replaced behaviour is found only in the list.
    for (CollisionBehavior* behavior : mCollisionBehaviors) {
        delete behavior;
    }
    mCollisionBehaviors.clear();
    delete mGrid;
    delete mNeighborGrid;
    delete mCellParticles;
    delete mBubbles;
    mBubbles = nullptr;
    _deleteVertexBuffer();
    // The tweaker was given addresses of members, so a mapping left behind would let a later
    // tuning write into freed memory.
    Ostra::ValueTweaker::removeMappingsForOwner(this);
    // The targets, the bubble textures and the callbacks go with their handles.
}

// ---------------------------------------------------------------------------
// Particles

int Fluids::addParticle(int fluid, float mass, Ostra::Vector2 const& position, float temperature)
{
    return addParticle(fluid, mass, position, position, temperature);
}

int Fluids::addParticle(int fluid, float mass, Ostra::Vector2 const& position, Ostra::Vector2 const& oldPosition,
                        float temperature)
{
    if (fluid < 0 || fluid >= TC::NUM_FLUID_TYPES) {
        Ostra::Logger::printf("Tarrow", Ostra::Logger::SV_WARN, "Fluids: no fluid %d to add a particle to\n", fluid);
        return -1;
    }
    Fluid& target = mFluids[fluid];
    target.used = true;
    float const size = target.description.sizeLowDensity;
    int index = -1;
    if (!target.particles->addParticle(mass, position, oldPosition, Ostra::Vector2(size, size), Ostra::Vector2::Zero,
                                       Ostra::Vector2::Zero, index)) {
        return -1;
    }
    // Moving the generation on is what lets a handle stored with its old generation be recognised
    // as stale once the slot is reused.
    _newGeneration(fluid, index);
    Ostra::FluidParticle& p = target.particles->mParticles[index];
    particleTemperature(p) = temperature;
    particleOrphanTimer(p) = 0.0f;
    // The set keeps a reused slot's white blend; a new particle starts without one.
    particleWhiteBlend(p) = 0.0f;
    // A reused slot could still carry the cell of its former particle. With kNoCell, a removal
    // before the next grid update has no list to search.
    particleCellIndex(p) = kNoCell;
    return index;
}

void Fluids::removeParticle(ParticleDescription const& handle)
{
    // This proves only that the slot exists, not that a live particle is in it.
    if (!_isValidHandle(handle)) {
        return;
    }
    Ostra::FluidParticleSet* set = mFluids[handle.fluid].particles;
    // Read before the slot is freed, so the lookup does not depend on what the set does to a freed
    // record.
    int const cell = particleCellIndex(set->mParticles[handle.index]);
    set->removeParticle(handle.index);
    _eraseFromCell(cell, handle);
}

void Fluids::changeParticleToFluidType(int newFluid, ParticleDescription const& handle)
{
    if (newFluid < 0 || newFluid >= TC::NUM_FLUID_TYPES || !_isValidHandle(handle)) {
        return;
    }
    // A freed slot holds the last values of a particle that is gone; converting
    // it would bring that particle back.
    Ostra::FluidParticle const old = mFluids[handle.fluid].particles->mParticles[handle.index];
    // The record was copied because newFluid may equal the handle's own fluid, in which case the
    // add below writes into the same set.
    if (!old.mAlive) {
        return;
    }
    Fluid& target = mFluids[newFluid];
    target.used = true;
    int index = -1;
    // Passing both positions keeps the Verlet motion. The mass is the exception: it comes from the
    // target fluid, not from the old particle.
    if (target.particles->addParticle(target.description.mass, old.mPosition, old.mOldPosition, old.mSize,
                                      old.mVelocity, old.mForce, index)) {
        _newGeneration(newFluid, index);
        Ostra::FluidParticle& p = target.particles->mParticles[index];
        particleTemperature(p) = particleTemperature(old);
        particleDensity(p) = particleDensity(old);
        particleNearDensity(p) = particleNearDensity(old);
        particleWhiteBlend(p) = 0.0f;
        int const cell = particleCellIndex(old);
        particleCellIndex(p) = cell;
        // Swaps the handles in the cell list right away, so lookups before the next grid update
        // find the new particle. One still at kNoCell is in no list and waits for that update.
        if (cell >= 0 && cell < mCellParticles->getCount()) {
            _eraseFromCell(cell, handle);
            (*mCellParticles)[cell].push_back(ParticleDescription{newFluid, index});
        }
    }
    // Also reached when the target was full, which is how the particle is then lost. After a
    // successful conversion the handle has already left its cell list, and the second erase finds
    // nothing.
    removeParticle(handle);
}

void Fluids::_newGeneration(int fluid, int index)
{
    std::vector<uint32_t>& slots = mSlotGenerations[static_cast<size_t>(fluid)];
    if (index >= 0 && static_cast<size_t>(index) >= slots.size()) {
        // A set may hand out an index past the initial count; the added entries start at 0 like
        // the others.
        slots.resize(static_cast<size_t>(index) + 1, 0u);
    }
    if (index >= 0) {
        ++slots[static_cast<size_t>(index)];
    }
}

uint32_t Fluids::slotGeneration(ParticleDescription const& handle) const
{
    if (handle.fluid < 0 || handle.fluid >= TC::NUM_FLUID_TYPES || handle.index < 0) {
        return 0u;
    }
    std::vector<uint32_t> const& slots = mSlotGenerations[static_cast<size_t>(handle.fluid)];
    return static_cast<size_t>(handle.index) < slots.size() ? slots[static_cast<size_t>(handle.index)] : 0u;
}

void Fluids::addDamping(ParticleDescription const& handle, float factor, int steps)
{
    // Stored unchecked and by slot, without a generation. A second call for the same slot adds
    // another entry beside the first instead of replacing it.
    mDampings.push_back(CustomParticleDamping{handle.fluid, handle.index, factor, steps});
}

void Fluids::addCollisionBehavior(int fluidA, int fluidB, CollisionBehavior* behavior)
{
    if (!behavior) {
        return;
    }
    // Stored before the range check, so even a behaviour with bad fluid kinds is freed by the
    // destructor. Hand over each object only once, because the destructor deletes every entry.
    mCollisionBehaviors.push_back(behavior);
    if (fluidA < 0 || fluidA >= TC::NUM_FLUID_TYPES || fluidB < 0 || fluidB >= TC::NUM_FLUID_TYPES) {
        Ostra::Logger::printf("Tarrow", Ostra::Logger::SV_WARN,
                              "Fluids: collision behaviour for fluids %d and %d kept but never reported\n", fluidA,
                              fluidB);
        return;
    }
    // Both orders are written so a lookup need not sort the kinds. A later behaviour for the same
    // two kinds takes over the table entry, while the earlier one stays owned by the list.
    mBehaviorTable[fluidA][fluidB] = behavior;
    mBehaviorTable[fluidB][fluidA] = behavior;
}

Ostra::FluidParticleSet* Fluids::getParticlesForFluid(int fluid)
{
    if (fluid < 0 || fluid >= TC::NUM_FLUID_TYPES) {
        return nullptr;
    }
    return mFluids[fluid].particles;
}

// The reference is to the live list: removing or converting a particle of this cell changes it, so
// copy the handles before doing either in a loop.
std::vector<ParticleDescription>& Fluids::getParticleListForFluidCell(GridCell& cell)
{
    if (cell.x < 0 || cell.x >= mGrid->columns || cell.y < 0 || cell.y >= mGrid->rows) {
        Ostra::Logger::printf("Tarrow", Ostra::Logger::SV_WARN, "Fluids: cell (%d, %d) is outside the grid\n",
                              cell.x, cell.y);
        mScratchCellList.clear();
        return mScratchCellList;
    }
    // Cells are numbered row by row: with 20 columns, cell (3, 2) is entry 43.
    return (*mCellParticles)[cell.x + cell.y * mGrid->columns];
}

void Fluids::getBoundaryFluidCellsForAABB(Ostra::AABB const& box, GridCell& low, GridCell& high)
{
    GridCell const a = mGrid->getCellForPos(box.Min);
    GridCell const b = mGrid->getCellForPos(box.Max);
    // Rows run downward, so the lower corner of the box has the larger row. If Min falls in (2, 7)
    // and Max in (5, 4), low becomes (2, 4) and high (5, 7).
    low = GridCell(std::min(a.x, b.x), std::min(a.y, b.y));
    high = GridCell(std::max(a.x, b.x), std::max(a.y, b.y));
}

bool Fluids::_isValidHandle(ParticleDescription const& handle) const
{
    if (handle.fluid < 0 || handle.fluid >= TC::NUM_FLUID_TYPES) {
        return false;
    }
    return handle.index >= 0 && handle.index < static_cast<int>(mFluids[handle.fluid].particles->mParticles.size());
}

void Fluids::_eraseFromCell(int cell, ParticleDescription const& handle)
{
    if (cell < 0 || cell >= mCellParticles->getCount()) {
        return;
    }
    std::vector<ParticleDescription>& list = (*mCellParticles)[cell];
    // Keeps the order of the remaining handles, which the neighbour search copies as it stands;
    // swapping in the last entry would change the order in which partners are visited.
    list.erase(std::remove(list.begin(), list.end(), handle), list.end());
}

// ---------------------------------------------------------------------------
// Grid

void Fluids::_buildGrid()
{
    // Rows run downward from the top-left corner of the bounds.
    Ostra::Vector2 const origin(mBounds.Min.X, mBounds.Max.Y);
    float const width = mBounds.Max.X - mBounds.Min.X;
    // Negative for ordinary bounds, because rows go down from the top: Min.Y 0 and Max.Y 50 give
    // -50.
    float const height = mBounds.Min.Y - mBounds.Max.Y;
    int const columns = cellCount(width, mH);
    int const rows = cellCount(height, mH);

    delete mGrid;
    delete mNeighborGrid;
    delete mCellParticles;
    mGrid = new Grid(origin, width, height, columns, rows);
    mNeighborGrid = new IndexGrid<NeighborList>(mGrid->columns, mGrid->rows);
    // All the lists start empty, so on a rebuild the cell indices held by the particles refer to
    // the old grid and have to be reset with _clearParticlesInsideGrid.
    mCellParticles = new IndexGrid<std::vector<ParticleDescription>>(mGrid->columns, mGrid->rows);
    // Remembers the radius this grid was made for, so a later change of mH can be noticed.
    mGridH = mH;
    mSearch.setGrid(mGrid->columns, mGrid->rows);
    _fillNeighborGrid();
}

bool Fluids::_acceptH(float fallback)
{
    // Infinity would pass the minimum test alone, hence the separate finite check. With the
    // minimum at 0.25, a radius of 0.25 is kept and 0.1 is refused.
    if (std::isfinite(mH) && mH >= kMinGridH) {
        return true;
    }
    Ostra::Logger::printf("Tarrow", Ostra::Logger::SV_WARN, "Fluids: H_DISTANCE %g refused (below %g); keeping %g\n",
                          static_cast<double>(mH), static_cast<double>(kMinGridH), static_cast<double>(fallback));
    mH = fallback;
    return false;
}

void Fluids::_fillNeighborGrid()
{
    FluidGridTools::fillNeighborLists(*mNeighborGrid, mGrid->columns, mGrid->rows);
}

void Fluids::_clearParticlesInsideGrid()
{
    // The fresh cell lists are empty: every particle re-enters at the grid update that follows.
    for (Fluid& fluid : mFluids) {
        Ostra::FluidParticleSet* set = fluid.particles;
        int const last = set->getLastIndexToVisit();
        for (int i = 0; i <= last; ++i) {
            // An old index could be a valid number in the new grid yet name a cell whose list
            // lacks the particle. Free slots are reset too, which does no harm.
            particleCellIndex(set->mParticles[i]) = kNoCell;
        }
    }
}

}  // namespace Tarrow
