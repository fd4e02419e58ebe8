/*
 * Creates and frees the particle sets, the cell grid and the reaction table, and carries out each
 * add, removal and conversion of a particle. The state to keep consistent is threefold: the slot
 * in the engine's set, the particle's stored cell index with the matching handle in that cell's
 * list, and the slot's stamp. Filling a slot stamps it before a handle is made, and freeing one
 * also erases its handle from the cell list. A conversion fills the new slot first and frees the
 * old one last. The constructor builds the grid from the bounds and H, and _buildGrid can resize
 * it in place later.
 */
#include "earlier_game/world/KesselFluids.h"

#include "game/world/FluidGridTools.h"

#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Utilities/Logger.h"

#include <algorithm>
#include <cmath>

namespace Kessel {

using namespace KesselConstants;
using Tarrow::FluidGridTools::cellCount;

// A negative particle count is treated as 0. The three grid pointers must start null, since
// _buildGrid tells a first build from a rebuild by testing mGrid.
Fluids::Fluids(int particlesPerFluid, Ostra::AABB const& bounds)
    : mFluidList(NUM_FLUID_TYPES),
      mGravityDirection(0.0f, -1.0f),
      mParticlesPerFluid(std::max(particlesPerFluid, 0)),
      mPairs(kMaxPairs, ParticlePair()),
      mPairCount(0),
      mCollisionTable(),
      mBounds(bounds),
      mGrid(nullptr),
      mNeighborGrid(nullptr),
      mParticleGrid(nullptr),
      mFluidTargetSize(),
      mRefractionTargetSize(),
      mVertsPerFluid(0),
      mClientVertCapacity(0),
      mBaseVertCounts(),
      mOverlayVertCounts(),
      mVertexBuffers(),
      mVertexArrays(),
      mWriteBuffer(0),
      mDrawBuffer(1),
      mGraphicsReady(false),
      mGravity(GRAVITY),
      mCollisionDistance(COLLISION_DISTANCE),
      mGridH(H_DISTANCE),
      mH(H_DISTANCE),
      mHSquared(H_DISTANCE_SQR),
      mConstraintDistance(0.0f),
      mConstraintDistanceSquared(0.0f),
      mSizeDensityMin(0.0f),
      mSizeDensityMax(1.0f),
      mFadeFluidAlpha(true)
{
    for (int t = 0; t < NUM_FLUID_TYPES; ++t) {
        Ostra::FluidParticleSet* set = new Ostra::FluidParticleSet();
        set->initParticles(static_cast<unsigned>(mParticlesPerFluid));
        if (t == FT_STEAM) {
            // Steam drifts: it loses a hundred times more of its motion per step.
            set->mIntegrator.mDamping = 0.01f;
        }
        mFluidList[t].description = FluidDescriptions[t];
        mFluidList[t].particles = set;
        mFluidList[t].everHadParticles = false;
        // A stamp of 0 means the slot has not been filled yet; the first fill makes it 1.
        mSlotStamps[t].assign(static_cast<size_t>(mParticlesPerFluid), 0);
    }

    Ostra::ValueTweaker::mapTweakableValue("GRAVITY", &mGravity, this);
    Ostra::ValueTweaker::mapTweakableValue("COLLISION_DISTANCE", &mCollisionDistance, this);
    Ostra::ValueTweaker::mapTweakableValue("H_DISTANCE", &mH, this);
    Ostra::ValueTweaker::mapTweakableValue("H_DISTANCE_SQR", &mHSquared, this);
    Ostra::ValueTweaker::mapTweakableValue("PARTICLE_SIZE_DENSITY_MIN", &mSizeDensityMin, this);
    Ostra::ValueTweaker::mapTweakableValue("PARTICLE_SIZE_DENSITY_MAX", &mSizeDensityMax, this);
    // Taken once: retuning H later moves the grid but not the constraint distance.
    mConstraintDistance = mH * CONSTRAINT_DISTANCE_FACTOR;
    mConstraintDistanceSquared = mConstraintDistance * mConstraintDistance;

    _buildGrid();
    mSearch.reserve(NUM_FLUID_TYPES * mParticlesPerFluid);
    // Sized for the worst case, every slot of every fluid alive at once.
    mSearchHandles.resize(static_cast<size_t>(NUM_FLUID_TYPES * mParticlesPerFluid));

    mCollisionRecords.reserve(DEFAULT_COLLISION_RECORD_AMOUNT);
    // The client array is plain memory; the GL side waits for the first draw.
    mVertsPerFluid = mParticlesPerFluid * kVertsPerParticle;
    // The 50 is ten vertices per particle for five fluids, so it must change along with
    // kVertsPerParticle or the number of fluids. With 1000 particles per fluid the capacity is
    // 50000, and the fifth fluid writes from 40000.
    mClientVertCapacity = mParticlesPerFluid * 50;
    mClientVerts.assign(static_cast<size_t>(mClientVertCapacity), Ostra::PositionTextureColorVert());
    mRefractionVerts.reserve(kRefractionVertexCount);
}

Fluids::~Fluids()
{
    for (Fluid& fluid : mFluidList) {
        delete fluid.particles;
        fluid.particles = nullptr;
    }
    // Deletes through the registration list rather than the table: the table holds a mixed pair
    // twice, which would free it twice, and it has lost any behaviour that was replaced.
    for (CollisionBehavior* behavior : mCollisionBehaviors) {
        delete behavior;
    }
    mCollisionBehaviors.clear();
    delete mGrid;
    delete mNeighborGrid;
    delete mParticleGrid;
    _deleteGraphics();
    // The tweaker was given the addresses of members of this object, so the bindings have to end
    // with it.
    Ostra::ValueTweaker::removeMappingsForOwner(this);
}

// ---------------------------------------------------------------------------
// Particles

int Fluids::addParticle(int fluid, float mass, Ostra::Vector2 const& position, float heat)
{
    // Passing the position as its own previous position makes the Verlet difference zero, which is
    // what puts the particle at rest.
    return addParticle(fluid, mass, position, position, heat, 0.0f);
}

int Fluids::addParticle(int fluid, float mass, Ostra::Vector2 const& position, Ostra::Vector2 const& oldPosition,
                        float heat, float dryness)
{
    if (fluid < 0 || fluid >= NUM_FLUID_TYPES) {
        Ostra::Logger::printf("Kessel", Ostra::Logger::SV_WARN, "Fluids: no fluid %d to add a particle to\n", fluid);
        return -1;
    }
    Fluid& target = mFluidList[fluid];
    // Set before the attempt, so a full set still marks the fluid as having had particles.
    target.everHadParticles = true;
    float const size = target.description.minParticleSize;
    int index = -1;
    if (!target.particles->addParticle(mass, position, oldPosition, Ostra::Vector2(size, size), Ostra::Vector2::Zero,
                                       Ostra::Vector2::Zero, index)) {
        return -1;
    }
    // Must come before any handle is made for this slot; otherwise the handle would carry the
    // stamp of the previous occupant.
    _stampFilledSlot(fluid, index);
    Ostra::FluidParticle& p = target.particles->mParticles[index];
    // The engine's add call takes none of these values, so they are written here for new and
    // reused slots alike.
    particleHeat(p) = heat;
    particleDryness(p) = dryness;
    particleOrphanTime(p) = 0.0f;
    // The engine starts a particle in cell 0; cell 0 is a real cell, so a new
    // particle lying there would never be entered into its list.
    particleCellIndex(p) = kNoCell;
    return index;
}

void Fluids::removeParticle(ParticleDescription const& pd)
{
    if (!_isSlot(pd)) {
        return;
    }
    Ostra::FluidParticleSet* set = mFluidList[pd.fluid].particles;
    Ostra::FluidParticle& p = set->mParticles[pd.index];
    if (!p.mAlive) {
        return;
    }
    // Read before the slot is released, so that finding the list to erase from does not depend on
    // what the set does to a freed particle. A particle not yet in a list has kNoCell, which
    // _eraseFromCell ignores.
    int const cell = particleCellIndex(p);
    set->removeParticle(pd.index);
    _eraseFromCell(cell, pd);
    particleCellIndex(p) = kNoCell;
}

void Fluids::changeParticleToFluidType(int newFluid, ParticleDescription const& pd)
{
    // A scale of 1 leaves the velocity unchanged, and false lets dryness carry over when the new
    // fluid dries.
    _convert(newFluid, pd, 1.0f, false);
}

void Fluids::changeParticleToFluidTypeWithDamping(int newFluid, ParticleDescription const& pd, float damping)
{
    // Checked here as well as in _convert because the slot is modified in between: a bad target
    // fluid must not leave the particle slowed but unconverted.
    if (newFluid < 0 || newFluid >= NUM_FLUID_TYPES || !_isSlot(pd)) {
        return;
    }
    Ostra::FluidParticle& old = mFluidList[pd.fluid].particles->mParticles[pd.index];
    if (!old.mAlive) {
        return;
    }
    Ostra::Vector2 const d = old.mOldPosition - old.mPosition;
    float const lengthSquared = d.X * d.X + d.Y * d.Y;
    // Verlet motion is the gap between the two positions, so shrinking the gap slows the particle.
    // With the previous position 4 away and damping 0.5, the result is about (4 * 1/4) * (16 *
    // 1/4) * 0.5 = 2 away. A particle at rest is skipped, as it has no direction to normalise.
    if (lengthSquared > 0.0f) {
        // normalize(d) x |d|, both from the one estimate of 1 / |d|.
        float const inverse = fastInverseSqrt(lengthSquared);
        old.mOldPosition = old.mPosition + d * inverse * (lengthSquared * inverse) * damping;
    }
    _convert(newFluid, pd, damping, true);
}

// Copies the particle into a free slot of the new fluid, then frees the old slot. The mass comes
// from the new fluid's record, while size and motion come from the old particle. A return of -1
// can mean either that nothing happened or that the target was full and the particle is lost.
int Fluids::_convert(int newFluid, ParticleDescription const& pd, float velocityScale, bool damped)
{
    if (newFluid < 0 || newFluid >= NUM_FLUID_TYPES || !_isSlot(pd)) {
        return -1;
    }
    // A free slot holds the last values of a particle that is gone (removed or
    // converted earlier in the same reaction list): converting it would bring
    // that particle back as a ghost.
    Ostra::FluidParticle old = mFluidList[pd.fluid].particles->mParticles[pd.index];
    if (!old.mAlive) {
        return -1;
    }
    Fluid& target = mFluidList[newFluid];
    target.everHadParticles = true;
    int index = -1;
    if (target.particles->addParticle(target.description.particleMass, old.mPosition, old.mOldPosition, old.mSize,
                                      old.mVelocity * velocityScale, old.mForce, index)) {
        // Stamped before handle() is called below, so the new cell entry carries the current
        // stamp.
        _stampFilledSlot(newFluid, index);
        Ostra::FluidParticle& p = target.particles->mParticles[index];
        particleHeat(p) = particleHeat(old);
        particleDensity(p) = particleDensity(old);
        particleNearDensity(p) = particleNearDensity(old);
        // The damped form (only ever into steam, whose dryness nothing reads)
        // starts dry-free rather than with whatever the reused slot held.
        bool const keepsDryness = !damped && target.description.dryingRate > 0.0f;
        particleDryness(p) = keepsDryness ? particleDryness(old) : 0.0f;
        particleOrphanTime(p) = 0.0f;
        int const cell = particleCellIndex(old);
        // Swaps the handle in the same cell at once, so the lists stay correct in the middle of a
        // step. The push can reallocate that cell's vector, so don't hold an iterator or reference
        // into its entries across a conversion.
        if (cell >= 0 && cell < mParticleGrid->getCount()) {
            particleCellIndex(p) = cell;
            _eraseFromCell(cell, pd);
            (*mParticleGrid)[cell].push_back(handle(newFluid, index));
        } else {
            particleCellIndex(p) = kNoCell;
        }
    }
    // Also runs when the target was full, which is how the particle is lost. After a successful
    // swap the handle is already out of the list, so the second erase finds nothing.
    removeParticle(pd);
    return index;
}

void Fluids::addCollisionBehavior(int fluidA, int fluidB, CollisionBehavior* behavior)
{
    if (!behavior) {
        return;
    }
    // Stored before the types are checked, so a behaviour with bad types is still owned and gets
    // freed by the destructor.
    mCollisionBehaviors.push_back(behavior);
    if (fluidA < 0 || fluidA >= NUM_FLUID_TYPES || fluidB < 0 || fluidB >= NUM_FLUID_TYPES) {
        Ostra::Logger::printf("Kessel", Ostra::Logger::SV_WARN,
                              "Fluids: behaviour for fluids %d and %d kept but never used\n", fluidA, fluidB);
        return;
    }
    // Both orders point to the same object, so a lookup works whichever type comes first. For a
    // fluid paired with itself the two lines write the same entry.
    mCollisionTable[fluidA][fluidB] = behavior;
    mCollisionTable[fluidB][fluidA] = behavior;
}

Ostra::FluidParticleSet* Fluids::getParticlesForFluid(int fluid)
{
    if (fluid < 0 || fluid >= NUM_FLUID_TYPES) {
        return nullptr;
    }
    return mFluidList[fluid].particles;
}

// Cells are stored row by row: with 10 columns, cell (3, 2) is entry 3 + 2 * 10 = 23. For a cell
// outside the grid, the returned scratch list is shared between calls and emptied by each such
// call, so nothing put in it lasts.
std::vector<ParticleDescription>& Fluids::getParticleListForFluidCell(GridCell& cell)
{
    if (cell.x < 0 || cell.x >= mGrid->columns || cell.y < 0 || cell.y >= mGrid->rows) {
        mScratchCellList.clear();
        return mScratchCellList;
    }
    return (*mParticleGrid)[cell.x + cell.y * mGrid->columns];
}

void Fluids::getBoundaryFluidCellsForAABB(Ostra::AABB const& box, GridCell& lowest, GridCell& highest)
{
    GridCell const a = mGrid->getCellForPos(box.Min);
    GridCell const b = mGrid->getCellForPos(box.Max);
    lowest = GridCell(std::min(a.x, b.x), std::min(a.y, b.y));
    highest = GridCell(std::max(a.x, b.x), std::max(a.y, b.y));
}

// The stored stamp survives removal so that the next fill can count on from it; the test for a
// live particle is what makes a free slot report 0.
int Fluids::particleStamp(int fluid, int index) const
{
    if (!_isSlot(ParticleDescription{fluid, index, 0}) || index >= static_cast<int>(mSlotStamps[fluid].size()) ||
        !mFluidList[fluid].particles->mParticles[index].mAlive) {
        return 0;
    }
    return mSlotStamps[fluid][index];
}

// Takes a snapshot: the stamp is not updated afterwards, so a later mismatch with particleStamp
// shows that the slot was freed or refilled.
ParticleDescription Fluids::handle(int fluid, int index) const
{
    return ParticleDescription{fluid, index, particleStamp(fluid, index)};
}

void Fluids::_stampFilledSlot(int fluid, int index)
{
    if (index < 0 || index >= static_cast<int>(mSlotStamps[fluid].size())) {
        return;
    }
    // 1..255 round and round; 0 stays the mark of a free slot.
    uint8_t& stamp = mSlotStamps[fluid][index];
    // Gives 0 to 1, 1 to 2, 254 to 255 and 255 back to 1. After 255 refills a slot shows the same
    // stamp again, so a handle kept that long can match a different particle.
    stamp = static_cast<uint8_t>(stamp % 255 + 1);
}

// Checks only that the slot exists, not that it is alive; callers test mAlive themselves. The
// fluid is checked first because it indexes mFluidList.
bool Fluids::_isSlot(ParticleDescription const& pd) const
{
    if (pd.fluid < 0 || pd.fluid >= NUM_FLUID_TYPES) {
        return false;
    }
    return pd.index >= 0 && pd.index < static_cast<int>(mFluidList[pd.fluid].particles->mParticles.size());
}

void Fluids::_eraseFromCell(int cell, ParticleDescription const& pd)
{
    if (cell < 0 || cell >= mParticleGrid->getCount()) {
        return;
    }
    std::vector<ParticleDescription>& list = (*mParticleGrid)[cell];
    // Equality ignores the stamp, so a handle made with an older stamp still finds the entry. The
    // order of the remaining handles is kept.
    list.erase(std::remove(list.begin(), list.end(), pd), list.end());
}

// ---------------------------------------------------------------------------
// Grid

void Fluids::_buildGrid()
{
    // Rows grow downward from the top-left corner of the bounds.
    Ostra::Vector2 const origin(mBounds.Min.X, mBounds.Max.Y);
    float const width = mBounds.Max.X - mBounds.Min.X;
    // Negative on purpose, as rows run from the top edge down: bounds from Y 0 to 30 give an
    // origin at 30 and a height of -30.
    float const height = mBounds.Min.Y - mBounds.Max.Y;
    // Cells are at least H wide, so two particles within H of each other always lie in the same or
    // adjoining cells, which the 3 x 3 block covers.
    int const columns = cellCount(width, mH);
    int const rows = cellCount(height, mH);
    if (mGrid) {
        mGrid->_setGridResolution(origin, width, height, columns, rows);
        mNeighborGrid->resize(columns, rows);
        mParticleGrid->resize(columns, rows);
    } else {
        mGrid = new Grid(origin, width, height, columns, rows);
        mNeighborGrid = new IndexGrid<NeighborList>(columns, rows);
        mParticleGrid = new IndexGrid<std::vector<ParticleDescription>>(columns, rows);
    }
    // Records the H this grid was made with, so a later change of mH can be noticed. The search
    // and the neighbour lists below depend on the column and row counts and must be redone with
    // every resize.
    mGridH = mH;
    mSearch.setGrid(columns, rows);
    _fillNeighborGrid();
}

// Blocks are cut off at the border: in a grid of at least 3 x 3 cells, an inner cell lists 9, an
// edge cell 6 and a corner cell 4, so readers must go by the list's count.
void Fluids::_fillNeighborGrid()
{
    Tarrow::FluidGridTools::fillNeighborLists(*mNeighborGrid, mGrid->columns, mGrid->rows);
}

}  // namespace Kessel
