// Kessel::Fluids — every fluid particle of one level of the earlier game: five
// fluids (steam, water, mud, contaminated water, lava; KesselConstants::FluidType),
// each with a copy of its parameter record and its own fixed-capacity
// Ostra::FluidParticleSet, a cell grid over the level bounds holding the handles
// of the particles in each cell, the pairs of the last step, and the reaction
// behaviours registered for pairs of fluids.
//
// Stepping (KesselFluidsStep.cpp): update(dt) once per fixed step builds pairs
// from each particle's 3 x 3 cell block, turns their weights into density and
// near density, adds gravity, exchanges heat, boils, gathers reaction records,
// applies pressure and viscosity, ages isolated drops away, dries mud, hands the
// records to the behaviours and integrates; applyParticleConstraints() (twice
// per step, by the world) pushes close pairs apart; updatePerFrame() moves the
// trails on once per drawn frame.
//
// Drawing (KesselFluidsDraw.cpp): draw() writes the particles into one of two
// alternating vertex buffers and composites what renderOffscreenTargets() drew
// into the fluid target the frame before. How much runs depends on the device
// memory class: 64 or less draws straight into the bound framebuffer; 128 to
// 511 uses half-screen targets; 512 and up full-size targets with a thresholded
// composite.
//
// GL resources are lazy: construction and the step never call GL, so a Fluids
// can be built and stepped without a context. Buffers and targets are made by
// the first draw() or renderOffscreenTargets() (or at once by
// recreateGraphicsContext() after a context loss); once made, the object must
// be destroyed while that context is current.
//
// Ownership: the world makes one per level. The Fluids own the particle sets,
// the grids and every behaviour handed to addCollisionBehavior (with its
// callback). Handles (ParticleDescription) name slots, which are reused: keep
// handles, never pointers. Failure: a full set makes addParticle return -1 (the
// engine logs "No more free particles!!!"); bad handles are ignored. Main thread
// only; reaction callbacks run inside update() and may add, remove and convert.
#pragma once

#include "earlier_game/world/KesselConstants.h"
#include "earlier_game/world/KesselFluidDescription.h"
#include "game/world/FluidNeighborSearch.h"
#include "game/world/Grid.h"
#include "game/world/IndexGrid.h"

#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/Particles/FluidParticleSet.h"
#include "Ostra/Graphics/RenderTarget.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Math/AABB.h"
#include "Ostra/Math/Vector2.h"

#include <GLES/gl.h>

#include <cstdint>
#include <list>
#include <vector>

namespace Kessel {

// The earlier game shares the grid geometry of the main game's fluids.
using Grid = Tarrow::Grid;
using GridCell = Tarrow::GridCell;
template <typename T>
using IndexGrid = Tarrow::IndexGrid<T>;

// The handle of one fluid particle. Handles are equal when fluid and slot are;
// the stamp (the slot's stamp when the handle was made, Fluids::particleStamp)
// is never compared by ==: compare it with the slot's current stamp to learn
// whether the slot still holds the same particle.
struct ParticleDescription {
    int fluid = 0;
    int index = 0;
    int stamp = 0;

    bool operator==(ParticleDescription const& o) const { return fluid == o.fluid && index == o.index; }
    bool operator!=(ParticleDescription const& o) const { return !(*this == o); }
};

// One entry of the fluid list: its record (copied at construction), its set
// (owned by Fluids), and whether anything was ever added or converted into it.
struct Fluid {
    KesselConstants::FluidDescription description;
    Ostra::FluidParticleSet* particles = nullptr;
    bool everHadParticles = false;  // set by every add or conversion into this fluid, even into a full set
};

// The earlier game's names for the fields of Ostra::FluidParticle it uses
// beyond motion and size. The engine's writers colour a particle from its
// blend value (density ramp) and mix toward the dry colour by its mix value.
inline float& particleDensity(Ostra::FluidParticle& p) { return p.mBlendValue; }
inline float& particleNearDensity(Ostra::FluidParticle& p) { return p.mSpareValue; }
inline float& particleHeat(Ostra::FluidParticle& p) { return p.mSignValue; }
inline float& particleDryness(Ostra::FluidParticle& p) { return p.mMixValue; }
inline int& particleCellIndex(Ostra::FluidParticle& p) { return p.mCell; }
// Seconds a contaminated or lava drop has spent isolated and slow.
inline float& particleOrphanTime(Ostra::FluidParticle& p) { return p.mLifetime; }

class Fluids {
public:
    // Capacity of the pair table. A full table ends the step's density pass
    // (KesselFluidsStep.cpp); the shipped levels stay under half of it.
    static constexpr int kMaxPairs = 4800;
    static constexpr int kNoCell = -1;      // cell index of a particle not yet entered into a cell list
    static constexpr int kVertsPerParticle = Ostra::FluidParticleSet::kVertsPerParticle;
    static constexpr int kRefractionRows = 24;
    static constexpr int kRefractionColumns = 16;
    static constexpr int kRefractionVertexCount = kRefractionRows * (2 * kRefractionColumns + 2);  // 816

    // The cells of a cell's 3 x 3 block inside the grid, column by column.
    struct NeighborList {
        int count;
        int cells[9];
    };

    // One interacting pair of the current step; `first` is of the lower or
    // equal fluid type and the three pressure constants are its fluid's.
    struct ParticlePair {
        ParticleDescription first;
        ParticleDescription second;
        float stiffness;
        float nearStiffness;
        float restDensity;
        float distance;
        float weight;               // 1 - distance / H
        Ostra::Vector2 direction;   // unit vector from first to second (unnormalised when coincident)
    };

    // Two fluids touching: `first` of the lower or equal type; the midpoint of the two.
    struct FluidCollisionRecord {
        ParticleDescription first;
        ParticleDescription second;
        Ostra::Vector2 contactPoint;
    };

    // What a pair of fluid types does on contact: the records of the current
    // step and the callback that receives a pointer to a copy of them
    // (std::vector<FluidCollisionRecord>*). The user values are the registrant's.
    struct CollisionBehavior {
        int userValue = 0;
        int userIndexA = 0;
        int userIndexB = 0;
        std::vector<FluidCollisionRecord> records;
        Ostra::SharedPtr<Ostra::Callback> callback;
    };

    // Scales the slot's Verlet motion by `damping` after each of the next `steps` steps.
    struct CustomParticleDamping {
        ParticleDescription particle;
        float damping;
        int steps;
    };

    // What the three draw callbacks receive (as void*).
    struct DrawCallbackParameters {
        Ostra::SpriteBatch* batch;
        Ostra::Vector2 cameraCentre;
        Ostra::Vector2 cameraSize;
    };

    // Five empty fluids of `particlesPerFluid` slots each, a grid of cells at
    // least H wide over `bounds` (at least one cell each way), tunables bound
    // with this object as owner. Makes no GL call.
    Fluids(int particlesPerFluid, Ostra::AABB const& bounds);
    // Frees sets, grids and behaviours, unbinds the tunables and, when GL
    // resources were made, deletes them (the context must then be current).
    ~Fluids();

    Fluids(Fluids const&) = delete;
    Fluids& operator=(Fluids const&) = delete;

    // A particle at rest at `position` with dryness 0; its slot, or -1 when the
    // set is full or `fluid` is no fluid. The fluid counts as having had particles either way.
    int addParticle(int fluid, float mass, Ostra::Vector2 const& position, float heat);
    // The same moving by position - oldPosition per step, with a dryness.
    int addParticle(int fluid, float mass, Ostra::Vector2 const& position, Ostra::Vector2 const& oldPosition,
                    float heat, float dryness);
    // Frees the slot (a free slot stays free) and erases the handle from its cell list.
    void removeParticle(ParticleDescription const& pd);
    // The slot's stamp: 0 for a free slot or a bad handle; otherwise 1..255,
    // changed each time Fluids fills the slot, so a handle whose stamp still
    // equals it names the particle it was made for.
    int particleStamp(int fluid, int index) const;
    // {fluid, index, the slot's current stamp}.
    ParticleDescription handle(int fluid, int index) const;
    // A live particle moves into `newFluid` keeping motion, size, heat,
    // densities and cell (dryness only when the new fluid dries). A full target
    // loses the particle; a free slot is left alone.
    void changeParticleToFluidType(int newFluid, ParticleDescription const& pd);
    // The same after scaling the particle's motion by `damping`; dryness is reset to 0.
    void changeParticleToFluidTypeWithDamping(int newFluid, ParticleDescription const& pd, float damping);
    // Takes ownership of `behavior` and makes it the entry of both (A, B) and
    // (B, A). A later registration replaces the entries; both stay owned.
    void addCollisionBehavior(int fluidA, int fluidB, CollisionBehavior* behavior);

    // The fluid's set (null for a bad fluid). Add and remove through Fluids so the cell lists stay right.
    Ostra::FluidParticleSet* getParticlesForFluid(int fluid);
    // The handles in a cell; a cell outside the grid gives an empty scratch list.
    std::vector<ParticleDescription>& getParticleListForFluidCell(GridCell& cell);
    // The clamped cells of the box's corners as component-wise minimum and maximum.
    void getBoundaryFluidCellsForAABB(Ostra::AABB const& box, GridCell& lowest, GridCell& highest);

    // One fixed step of dt seconds; dt not above 0 does nothing.
    void update(float dt);
    // One constraint pass over the pairs of the last update.
    void applyParticleConstraints();
    // Shifts every particle's trail by one and records its position at its head.
    void updatePerFrame();

    // Draws the fluid layers (and, above memory class 64, the refraction and
    // the three callbacks) into the fluid target, or into the bound
    // framebuffer at memory class 64 or less. Needs the context current.
    void renderOffscreenTargets(Ostra::SpriteBatch& batch, Ostra::Vector2 const& cameraCentre,
                                Ostra::Vector2 const& cameraSize);
    // Fills the write buffer from the particles, then composites the fluid
    // target over the camera view. Needs the context current.
    void draw(Ostra::SpriteBatch& batch, Ostra::Vector2 cameraCentre, Ostra::Vector2 cameraSize);
    // After a context loss (the new one current): forgets the old GL names and makes targets and buffers anew.
    void recreateGraphicsContext();

    // The square root by halving the float's exponent bits (exact at powers of four).
    static float fastSqrt(float squared);
    // The inverse square root by the 0x5F3759DF estimate and one Newton step.
    static float fastInverseSqrt(float squared);

    // --- State ----------------------------------------------------------------

    std::vector<Fluid> mFluidList;            // five, index = FluidType
    Ostra::Vector2 mGravityDirection;         // (0, -1); the world sets it from the tilt, unnormalised
    int mParticlesPerFluid;
    std::vector<ParticlePair> mPairs;         // kMaxPairs entries; the first mPairCount are this step's
    int mPairCount;
    std::vector<FluidCollisionRecord> mCollisionRecords;  // never filled by the step; handed over when the callback is set
    Ostra::SharedPtr<Ostra::Callback> mCollisionCallback;
    std::vector<CollisionBehavior*> mCollisionBehaviors;  // owned, in registration order
    CollisionBehavior* mCollisionTable[KesselConstants::NUM_FLUID_TYPES][KesselConstants::NUM_FLUID_TYPES];
    // Set by the world; invoked with a DrawCallbackParameters*.
    Ostra::SharedPtr<Ostra::Callback> mBackgroundCallback;
    Ostra::SharedPtr<Ostra::Callback> mRefractionColorCallback;
    Ostra::SharedPtr<Ostra::Callback> mRefractionAlphaCallback;
    Ostra::AABB mBounds;
    Grid* mGrid;                                                  // owned
    IndexGrid<NeighborList>* mNeighborGrid;                       // owned
    IndexGrid<std::vector<ParticleDescription>>* mParticleGrid;   // owned, the handles in each cell
    // The cell lists of a step as the pair search reads them, column by column,
    // and beside each entry its handle from the list.
    Tarrow::FluidNeighborSearch mSearch;
    std::vector<ParticleDescription> mSearchHandles;
    std::list<CustomParticleDamping> mDampings;

    // --- Drawing ----------------------------------------------------------------

    Ostra::SharedPtr<Ostra::RenderTexture2D> mFluidTarget;       // empty at memory class below 128
    Ostra::SharedPtr<Ostra::RenderTexture2D> mRefractionTarget;  // half the fluid target
    int mFluidTargetSize[2];
    Ostra::Vector2 mFluidTargetUV;
    int mRefractionTargetSize[2];
    Ostra::Vector2 mRefractionTargetUV;
    std::vector<Ostra::PositionTextureColorVert> mRefractionVerts;  // rebuilt each frame
    int mVertsPerFluid;        // particles per fluid x 10: fluid f writes from f x mVertsPerFluid
    int mClientVertCapacity;   // five fluids' worth
    std::vector<Ostra::PositionTextureColorVert> mClientVerts;
    int mBaseVertCounts[2][KesselConstants::NUM_FLUID_TYPES];
    int mOverlayVertCounts[2][KesselConstants::NUM_FLUID_TYPES];
    GLuint mVertexBuffers[2];
    GLuint mVertexArrays[2];   // 0 where the driver has no vertex array objects
    int mWriteBuffer;          // filled by the next draw
    int mDrawBuffer;           // drawn by the next renderOffscreenTargets
    bool mGraphicsReady;
    static float sRefractionPhase;  // shared by all fluids; +0.1 per refraction grid built

    // --- Tunables ("GRAVITY", "COLLISION_DISTANCE", "H_DISTANCE", "H_DISTANCE_SQR",
    // "PARTICLE_SIZE_DENSITY_MIN", "PARTICLE_SIZE_DENSITY_MAX") ---------------------

    Ostra::Vector2 mGravity;
    float mCollisionDistance;
    float mGridH;        // the H of the last grid build
    float mH;            // a change rebuilds the grid at the next update
    float mHSquared;     // offered for tuning only
    float mConstraintDistance;         // fixed at construction
    float mConstraintDistanceSquared;
    float mSizeDensityMin;
    float mSizeDensityMax;
    bool mFadeFluidAlpha;  // fade the fluid target's alpha each frame instead of clearing it

    // Exposed for tests: the device memory class the drawing follows.
    static int memoryClass();
    // Exposed for tests: builds the refraction strip for a camera with grey level `grey`.
    void _buildRefractionGrid(Ostra::Vector2 const& centre, Ostra::Vector2 const& size, unsigned char grey);

private:
    bool _isSlot(ParticleDescription const& pd) const;
    void _eraseFromCell(int cell, ParticleDescription const& pd);
    // The conversion both public forms share; the new slot or -1.
    int _convert(int newFluid, ParticleDescription const& pd, float velocityScale, bool damped);
    void _buildGrid();
    void _fillNeighborGrid();

    // Steps of update().
    void _rebuildGridIfNeeded();
    void _updateFluidGrid();
    // Copies every cell list, with the particles' positions, into mSearch and mSearchHandles.
    void _fillNeighborSearch();
    void _calculateDensities();
    void _calculatePressure();
    void _calculateViscosity(float dt);
    void _updateOrphans(float dt);
    void _updateDryness(float dt);
    void _handleCollisions();
    void _integrate(float dt);
    void _applyDampings();
    void _boil(ParticleDescription const& pd);

    // Drawing.
    void _createGraphics();
    void _createRenderTargets();
    void _createVertexBuffers();
    void _deleteGraphics();
    void _fillWriteBuffer();
    void _drawFluidStrips(int drawMode, bool overlay, bool useOverlayTexture);
    void _invokeDrawCallback(Ostra::SharedPtr<Ostra::Callback> const& callback, Ostra::SpriteBatch& batch,
                             Ostra::Vector2 const& centre, Ostra::Vector2 const& size);
    void _drawRefraction(Ostra::Vector2 const& centre, Ostra::Vector2 const& size);
    void _bindDrawBuffer();
    void _unbindDrawBuffer();

    // Bumps the stamp of a slot that was just filled.
    void _stampFilledSlot(int fluid, int index);

    std::vector<uint8_t> mSlotStamps[KesselConstants::NUM_FLUID_TYPES];  // last stamp given to each slot
    std::vector<ParticleDescription> mScratchCellList;
    std::vector<ParticleDescription> mBoiled;  // boiled in the current density pass, removed after it
};

}  // namespace Kessel
