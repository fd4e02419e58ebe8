// Tarrow::Fluids — every fluid particle of one level and the solver that moves
// them: steam, water and black ooze (indexed by TC::FluidType), each in its own
// fixed-capacity Ostra::FluidParticleSet, a cell grid over the level bounds with
// the particles of every cell, the pairs found in the last step and the
// collision behaviours between fluid kinds.
//
// The solver is a double-density particle method run once per fixed step:
// update(dt) builds pairs from a 3 x 3 cell neighbourhood, turns them into
// density, pressure and viscosity forces plus per-fluid gravity, ages lonely
// ooze away, reports registered fluid-pair contacts and integrates; the world
// then calls applyParticleConstraints() (twice per step) to push overlapping
// pairs apart, and updatePerFrame(dt) once per drawn frame for the trails.
// The pair table holds kMaxPairs, allocated once; a couple found with the
// table full ends the density pass, and the particles not yet visited get no
// gravity, density, report or bubble in that step. The pair search
// (FluidNeighborSearch) and the pair loops work on per-step copies of the
// particle values, in the same order and with the same operations as one pair
// at a time.
//
// Ownership: the level world creates and deletes one per level. The Fluids own
// the particle sets, the grids, the collision behaviours handed to
// addCollisionBehavior and their callbacks; tunables are bound with this object
// as owner and unbound in the destructor. A ParticleDescription stays valid only
// until its particle is removed (slots are reused).
//
// Failure: a full fluid makes addParticle return -1; handles naming no slot of
// a set, and damping entries for free slots, are ignored. Nothing is thrown.
//
// Drawing (draw): every live particle becomes a teardrop along its trail, each
// fluid in an outline pass and a body pass. With memory class 128 or more,
// steam and water go through an off-screen target where a wobbling copy of the
// scene behind them is added (refraction) before the target is laid over the
// screen; black ooze goes into the same target after them, unrefracted. Below
// memory class 128 (or when the GL has no usable render targets) every pass is
// drawn straight into the bound framebuffer. Decorative bubbles (a sprite
// particle set fed from the step and updatePerFrame) are drawn last; a bubble
// picture that failed to load is skipped.
//
// GL resources: the vertex buffer (and vertex array object where the driver
// supports one), the render targets and the bubble textures are made by the
// constructor when a context is current, else by the first draw(), and anew by
// recreateGraphicsContext() after a context loss; from then on the object must
// be destroyed while that context is current (the destructor deletes the
// buffer objects). The step and the bubbles never call GL, so a Fluids built
// without a context can be stepped. The drop texture of each fluid is read from
// TC::FluidDescriptions at every draw; a fluid without one is drawn untextured.
//
// Main (game) thread only, which is also the GL thread; collision callbacks run
// inside update() and may add, remove or convert particles.
#pragma once

#include "game/world/FluidNeighborSearch.h"
#include "game/world/Grid.h"
#include "game/world/IndexGrid.h"
#include "game/world/TC.h"

#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/Particles/FluidParticleSet.h"
#include "Ostra/Graphics/Particles/ParticleSet.h"
#include "Ostra/Graphics/RenderTarget.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Math/AABB.h"
#include "Ostra/Math/Vector2.h"

#include <GLES/gl.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace Tarrow {

// One particle of the fluid store: the fluid kind and the slot in its set.
struct ParticleDescription {
    int fluid;
    int index;

    bool operator==(ParticleDescription const& o) const { return fluid == o.fluid && index == o.index; }
    bool operator!=(ParticleDescription const& o) const { return !(*this == o); }
};

// One fluid kind: its description (copied at construction), its particle set
// (owned by Fluids) and whether anything was ever added to or converted into it.
struct Fluid {
    TC::FluidDescription description;
    Ostra::FluidParticleSet* particles = nullptr;
    bool used = false;  // set by every add or conversion into this fluid, never cleared
};

// The game's names for the spare fields of Ostra::FluidParticle. The engine's
// drawing code picks the colour from them: the two-range writers blend by the
// blend value (the density ramp) and then toward the third colour by the mix
// value (the white blend); the three-colour writer chooses by the sign value's
// sign (cold below 0, neutral at 0, hot above).
inline float& particleDensity(Ostra::FluidParticle& p) { return p.mBlendValue; }
inline float particleDensity(Ostra::FluidParticle const& p) { return p.mBlendValue; }
inline float& particleNearDensity(Ostra::FluidParticle& p) { return p.mSpareValue; }
inline float particleNearDensity(Ostra::FluidParticle const& p) { return p.mSpareValue; }
inline float& particleTemperature(Ostra::FluidParticle& p) { return p.mSignValue; }
inline float particleTemperature(Ostra::FluidParticle const& p) { return p.mSignValue; }
inline float& particleWhiteBlend(Ostra::FluidParticle& p) { return p.mMixValue; }
inline float particleWhiteBlend(Ostra::FluidParticle const& p) { return p.mMixValue; }
// Linear index of the grid cell whose list holds the particle; kNoCell until
// the first grid update after it was added.
inline int& particleCellIndex(Ostra::FluidParticle& p) { return p.mCell; }
inline int particleCellIndex(Ostra::FluidParticle const& p) { return p.mCell; }
// The orphan timer of black ooze (seconds spent lonely and slow).
inline float& particleOrphanTimer(Ostra::FluidParticle& p) { return p.mLifetime; }

// Allocates like std::allocator but leaves elements made without arguments
// default-initialised: a table sized once whose slots are always written
// before they are read then costs neither a fill nor the page faults of
// touching all of its memory when it is made.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() noexcept = default;
    template <typename U>
    UninitializedAllocator(UninitializedAllocator<U> const&) noexcept
    {
    }
    template <typename U>
    void construct(U* p)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

class Fluids {
public:
    static constexpr int kMaxPairs = 4800;  // capacity of the pair table
    static constexpr int kNoCell = -1;      // cell index of a particle not yet in a cell list
    // The smallest interaction radius the grid is built for (a tenth of the
    // shipped one); a tuned "H_DISTANCE" below it, or not finite, is refused:
    // it would build a huge grid in which the particles no longer meet.
    static constexpr float kMinGridH = 0.25f;

    // Bubbles: the capacity of the set and the kinds (steam, water, and black
    // ooze neutral, cold and hot), each with its own textures.
    static constexpr int kMaxBubbles = 100;
    static constexpr int kBubbleKindCount = 5;
    static constexpr int kBubbleTextureCount = 22;
    static constexpr int kBubbleSpawnPeriod = 22;  // ambient bubbles spawn on every 22nd frame
    // Where the bubble pictures are, and their files by texture index.
    static char const* const kBubbleTextureFolder;
    static char const* const kBubbleTextureFiles[kBubbleTextureCount];
    // The bubble kind of each texture index.
    static int const kBubbleTextureKindTable[kBubbleTextureCount];
    // Texture rows of the background-refraction grid and its vertex count.
    static constexpr int kRefractionColumns = 15;
    static constexpr int kRefractionRows = 24;
    static constexpr int kRefractionVertexCount = kRefractionRows * (2 * (kRefractionColumns + 1) + 2);

    // What the background callback receives: the batch (started, flushed after
    // the call) and the camera, while the background target is bound.
    struct BackgroundDrawParameters {
        Ostra::SpriteBatch* batch;
        Ostra::Vector2 cameraPosition;
        Ostra::Vector2 cameraSize;
    };

    // The cells of the 3 x 3 block around a cell that lie inside the grid, as linear indices.
    struct NeighborList {
        int count;
        int cells[9];
    };

    // A reported contact between two particles and the point half way between them.
    struct FluidCollisionRecord {
        ParticleDescription first;
        ParticleDescription second;
        Ostra::Vector2 midpoint;
    };

    // What happens when two fluid kinds touch: the records of one step and the
    // callback that receives a pointer to a copy of them.
    struct CollisionBehavior {
        std::vector<FluidCollisionRecord> records;
        Ostra::SharedPtr<Ostra::Callback> callback;
    };

    // The Verlet velocity of whatever particle holds the slot is multiplied by
    // `factor` after each of the next `steps` steps (a free slot is left alone).
    struct CustomParticleDamping {
        int fluid;
        int index;
        float factor;
        int steps;
    };

    // One interacting pair of the last step. A is the particle visited first;
    // the three coefficients are A's fluid's; (nx, ny) is the unit vector from
    // A to B and q = 1 - distance / h.
    struct ParticlePair {
        int fluidA;
        int indexA;
        int fluidB;
        int indexB;
        float stiffness;
        float nearStiffness;
        float restDensity;
        float distance;
        float q;
        float nx;
        float ny;
    };

    // Three empty fluids of `particlesPerFluid` slots each, a cell grid of
    // cells about h wide over `bounds` and an empty bubble set; binds the
    // solver's tunables. With a context current, also the graphics resources.
    Fluids(int particlesPerFluid, Ostra::AABB const& bounds);
    // Frees the sets, grids, behaviours and bubbles, unbinds the tunables and,
    // once graphics were made, deletes the buffer objects and releases the
    // targets (so the context must then be current).
    ~Fluids();

    Fluids(Fluids const&) = delete;
    Fluids& operator=(Fluids const&) = delete;

    // A particle of `fluid` at rest at `position`; returns its slot or -1 when
    // the fluid is full (or `fluid` is not a fluid kind). The fluid is marked used either way.
    int addParticle(int fluid, float mass, Ostra::Vector2 const& position, float temperature);
    // The same moving: its first Verlet step repeats position - oldPosition.
    int addParticle(int fluid, float mass, Ostra::Vector2 const& position, Ostra::Vector2 const& oldPosition,
                    float temperature);
    // Frees the particle's slot and takes it out of its cell list; a free slot or a bad handle changes nothing.
    void removeParticle(ParticleDescription const& handle);
    // Moves a live particle into `newFluid` keeping its motion, size, temperature,
    // densities and cell; the old one is removed. A full target loses the particle.
    void changeParticleToFluidType(int newFluid, ParticleDescription const& handle);
    // Eases the velocity of the particle in the handle's slot by `factor` for
    // `steps` steps (a bad handle gives an entry that only counts down).
    void addDamping(ParticleDescription const& handle, float factor, int steps);
    // The slot's generation (0 for a slot never given a particle or a bad handle).
    uint32_t slotGeneration(ParticleDescription const& handle) const;
    // Takes ownership of `behavior` and reports contacts between the two kinds to it (either order).
    void addCollisionBehavior(int fluidA, int fluidB, CollisionBehavior* behavior);

    // The fluid's particle set (walk its slots and check mAlive); null for a bad fluid.
    // Add and remove particles through Fluids, so the cell lists stay in step.
    Ostra::FluidParticleSet* getParticlesForFluid(int fluid);
    // The handles in a grid cell. A cell outside the grid logs and gives an empty scratch list.
    std::vector<ParticleDescription>& getParticleListForFluidCell(GridCell& cell);
    // The grid cells (clamped) spanned by `box`: loop from `low` to `high` inclusive.
    void getBoundaryFluidCellsForAABB(Ostra::AABB const& box, GridCell& low, GridCell& high);

    // One fixed step of dt seconds (dt must be above 0; otherwise nothing happens).
    void update(float dt);
    // Pushes apart the pairs of the last step that are closer than the constraint distance.
    void applyParticleConstraints();
    // Once per drawn frame: every particle's trail moves on by one point, then
    // the bubbles spawn (every 22nd call), feel the fluid and age by dt.
    void updatePerFrame(float dt);

    // Draws the three fluids and the bubbles under the current projection (the
    // camera's: `cameraSize` world units around `cameraPosition`). Needs the GL
    // context current; makes the graphics resources on the first call.
    void draw(Ostra::SpriteBatch& batch, Ostra::Vector2 cameraPosition, Ostra::Vector2 cameraSize);
    // After the graphics context was lost (the new one current): forgets the
    // old GL objects without deleting them and makes buffers, targets and the
    // bubble textures anew.
    void recreateGraphicsContext();
    // Draws the vertices of `fluid`'s last fill into whatever framebuffer is
    // bound, with the fluid's drop texture (untextured without one). The last
    // three arguments are not used.
    void renderOffscreenTargets(int fluid, Ostra::SpriteBatch& batch, Ostra::Vector2 const& cameraPosition,
                                Ostra::Vector2 const& cameraSize);
    // The bubble kind of a fluid particle: its fluid, or for black ooze 3 when
    // cold, 4 when hot, 2 at temperature 0.
    static int bubbleKindFor(int fluid, float temperature);

    // The approximate square root of a squared distance by halving the float's
    // exponent bits; accurate to a few percent, exact at powers of four.
    static float fastDistance(float squaredDistance);

    // --- State, read and written by the level world and its objects ------------

    std::vector<Fluid> mFluids;               // three, indexed by TC::FluidType
    Ostra::Vector2 mGravityDirection;         // (0, -1); the world follows the device tilt
    int mParticlesPerFluid;
    // kMaxPairs records; the first mPairCount are the last step's (the rest are
    // never read, so they are left unfilled).
    std::vector<ParticlePair, UninitializedAllocator<ParticlePair>> mPairs;
    int mPairCount;
    std::vector<FluidCollisionRecord> mCollisionRecords;  // general list, reported when the callback is set
    Ostra::SharedPtr<Ostra::Callback> mCollisionCallback;
    std::vector<CollisionBehavior*> mCollisionBehaviors;   // owned, in the order added
    CollisionBehavior* mBehaviorTable[TC::NUM_FLUID_TYPES][TC::NUM_FLUID_TYPES];  // symmetric, not owning
    // Set by the world. draw() hands the background callback a
    // BackgroundDrawParameters* while the background target is bound (only on
    // devices with targets); the two refraction callbacks are held, never called.
    Ostra::SharedPtr<Ostra::Callback> mBackgroundDrawCallback;
    Ostra::SharedPtr<Ostra::Callback> mRefractionColorCallback;
    Ostra::SharedPtr<Ostra::Callback> mRefractionAlphaCallback;
    Ostra::AABB mBounds;
    Grid* mGrid;                                                 // owned
    IndexGrid<NeighborList>* mNeighborGrid;                      // owned, one list per cell
    IndexGrid<std::vector<ParticleDescription>>* mCellParticles;  // owned, the handles in each cell
    std::list<CustomParticleDamping> mDampings;
    // Per fluid, per slot: how many particles the slot has been given; a
    // handle kept with its generation tells a reused slot from its particle.
    std::vector<std::vector<uint32_t>> mSlotGenerations;
    // Tunables ("GRAVITY", "COLLISION_DISTANCE", "H_DISTANCE", "H_DISTANCE_SQR",
    // "PARTICLE_SIZE_DENSITY_MIN", "PARTICLE_SIZE_DENSITY_MAX").
    Ostra::Vector2 mGravity;
    float mCollisionDistance;
    float mH;         // interaction radius; a change rebuilds the grid at the next update
    float mHSquared;  // offered for tuning; the step reads each fluid's own hSquared
    float mGridH;     // the h the current grid was built with
    // Fixed at construction from the h of that moment.
    float mConstraintDistance;
    float mConstraintDistanceSquared;
    float mSizeDensityMin;
    float mSizeDensityMax;

    // --- Drawing -----------------------------------------------------------------

    int mVertsPerFluid;  // 10 per particle slot of one fluid; fluid f writes from f x mVertsPerFluid
    int mVertCapacity;   // three fluids' worth
    std::vector<Ostra::PositionTextureColorVert> mVerts;  // the client copy of the vertex buffer
    int mVertCount[TC::NUM_FLUID_TYPES];                  // vertices written by each fluid's last fill
    GLuint mVertexArray;   // vertex array object; 0 when the driver has none (or before the first draw)
    GLuint mVertexBuffer;  // array buffer object; 0 before the first draw
    bool mGraphicsReady;   // buffers, targets and bubble textures made for the current context
    // Steam and water go here on devices with memory class 128 or more; empty otherwise.
    Ostra::SharedPtr<Ostra::RenderTexture2D> mFluidTarget;
    Ostra::SharedPtr<Ostra::RenderTexture2D> mBackgroundTarget;  // half the fluid target: the scene behind
    std::vector<Ostra::PositionTextureColorVert> mRefractionVerts;  // rebuilt each frame
    // Per refraction grid cell, row by row from the top: whether a drop comes
    // near it this frame; empty: every cell.
    std::vector<unsigned char> mRefractionCells;
    // Marks the refraction grid's cells that this frame's drops come near
    // (mRefractionCells). Reads the outline drops _dropBox left in mVerts, so
    // it runs after _dropBox and before any pass fills mVerts again.
    void _markRefractionCells(Ostra::Vector2 const& cameraPosition, Ostra::Vector2 const& cameraSize);
    // mRefractionVerts: the grid over the marked cells, each run of them a
    // strip joined to the next by doubled ends, so each of its triangles is
    // one of the whole grid's with the same corners in the same order.
    // Advances sRefractionPhase.
    void _buildRefractionGrid(Ostra::Vector2 const& cameraPosition, Ostra::Vector2 const& cameraSize,
                              unsigned char brightness);
    // The background target's last drawing (the recorded batch's image and the
    // GL state it met, see _drawBackground) and the texel box (x, y, width,
    // height) it covers; this frame's drawing is built in mBackgroundDrawing.
    std::vector<unsigned char> mBackgroundDrawn;
    std::vector<unsigned char> mBackgroundDrawing;
    int mBackgroundHeld[4] = {0, 0, 0, 0};
    // The refraction wobble, shared by every instance; grows by 0.1 per grid built.
    static float sRefractionPhase;

    // --- Bubbles -----------------------------------------------------------------

    Ostra::ParticleSet* mBubbles;  // owned, kMaxBubbles slots
    // Loaded by the first draw, in kBubbleTextureFiles order.
    std::vector<Ostra::SharedPtr<Ostra::Texture>> mBubbleTextures;
    std::vector<int> mBubbleTextureLists[kBubbleKindCount];  // per kind: indices into mBubbleTextures
    std::map<int, int> mBubbleTextureKinds;                   // texture index -> bubble kind
    int mBubbleFrameCounter;                                  // 0..21; ambient spawning at 0

private:
    bool _isValidHandle(ParticleDescription const& handle) const;
    void _eraseFromCell(int cell, ParticleDescription const& handle);
    // A new particle took the slot: its generation moves on.
    void _newGeneration(int fluid, int index);

    // Grid set-up and rebuild.
    void _buildGrid();
    // Keeps mH when it is a sane radius (finite, at least kMinGridH); else
    // logs and puts `fallback` back. True when mH was kept.
    bool _acceptH(float fallback);
    void _fillNeighborGrid();
    void _clearParticlesInsideGrid();

    // The steps of update(), in call order.
    void _updateFluidGrid();
    // Copies what the pair loops read of every live particle into the step arrays.
    void _gatherStep();
    // Copies every cell's list, in list order, into the neighbour search.
    void _fillCellEntries();
    // Key, fluid, distance, direction and q of the first `found` partners of the particle at `at`.
    void _measurePartners(Ostra::Vector2 const& at, int found);
    // The same for the particle (a, i) when all `found` partners fit in the
    // table from `pairCount` on: its pair records, its and its partners'
    // densities and its bubbles, four partners at a time (SSE2 builds).
    void _pairPartners(int a, int i, Ostra::Vector2 const& at, int found, int pairCount);
    void _calculate_densities();
    void _calculate_pressure();
    void _calculate_forces(float dt);
    void _update_orphans(float dt);
    void _handleParticleCollisions();
    void _integrateAndEaseSizes(float dt);
    void _applyDampings();

    // Bubbles: the set and the texture tables (no GL); a fast opposing pair
    // of a bubbling fluid may release one; the per-frame forces, spawning and
    // ageing; the textures, loaded with the other graphics resources.
    void _initParticles();
    // A pair of particles (A visited first) and their speeds this step.
    void _collisionBubbles(ParticleDescription const& a, ParticleDescription const& b, float speedA, float speedB);
    void _updateBubbles(float dt);
    void _applyBubbleForces();
    void _spawnAmbientBubbles(float dt);
    void _loadBubbleTextures();
    // The texture index for `slot` of `kind`'s list; a slot outside the list is clamped into it.
    int _bubbleTexture(int kind, int slot) const;
    void _drawBubbles(Ostra::SpriteBatch& batch);

    // Drawing.
    static bool _glContextIsCurrent();
    void _allocateClientArray();
    void _createGraphics();
    void _initVertexBuffer();
    void _deleteVertexBuffer();
    void _setupRenderTextureBuffer();
    void _updateDrawBufferSubData(int fluid, bool outline);
    // The client half of _updateDrawBufferSubData: the fluid's drops into mVerts and mVertCount.
    void _fillDrops(int fluid, bool outline);
    // Where this frame's drops (outlines included) land, as x0, y0, x1, y1 in
    // normalised device coordinates of the current matrices; false when none is drawn.
    bool _dropBox(float box[4]);
    int _fillVertBuffer(int fluid, Ostra::Color const& color, Ostra::Color const& white, int trailSample,
                        float extraRadius);
    int _fillVertBuffer(int fluid, Ostra::Color const& cold, Ostra::Color const& neutral, Ostra::Color const& hot,
                        int trailSample, float extraRadius);
    void _fillAndRender(int fluid, bool outline, Ostra::SpriteBatch& batch, Ostra::Vector2 const& cameraPosition,
                        Ostra::Vector2 const& cameraSize);
    int _trailSample(int fluid) const;
    // The scene behind the fluids into the background target, where the
    // refraction reads it: the pixel box `contentBox` of its content at least
    // (and the texels past the content's edges that box meets). The callback
    // runs every frame with the target bound, its drawing recorded; false when
    // the target already held that drawing there (nothing drawn) or cannot be
    // bound.
    bool _drawBackground(Ostra::SpriteBatch& batch, Ostra::Vector2 const& cameraPosition,
                         Ostra::Vector2 const& cameraSize, int const contentBox[4]);
    // The background target's pixels are unknown (new or lost target).
    void _forgetBackground();
    void _drawRefraction(Ostra::Vector2 const& cameraPosition, Ostra::Vector2 const& cameraSize);

    std::vector<Ostra::SharedPtr<Ostra::Texture>> mBubbleDrawTextures;  // per draw: loaded ones, others empty

    // --- Step arrays --------------------------------------------------------------
    // The pair loops of a step read and sum per-particle values here instead of
    // in the particle records: by key = fluid x mParticlesPerFluid + slot, which
    // grows in visiting order, so "key B above key A" says "B comes later". Sized
    // once for every slot; the sums keep the order of the records' sums, so the
    // results are the same to the bit.
    FluidNeighborSearch mSearch;
    std::vector<Ostra::Vector2> mStepPosition;
    std::vector<Ostra::Vector2> mStepVelocity;
    std::vector<Ostra::Vector2> mStepForce;
    // A particle's density and near density side by side: a partner adds to both at once.
    struct StepDensity {
        float density;
        float nearDensity;
    };
    std::vector<StepDensity> mStepDensity;
    std::vector<float> mStepMass;
    std::vector<float> mStepSpeed;
    std::vector<uint32_t> mStepGeneration;        // of each slot at the density pass
    std::vector<unsigned char> mStepSame;         // constraint pass: the slot still holds that particle
    std::vector<unsigned char> mStepBlocksSteam;  // steam leading a couple does not pair with it
    std::vector<std::pair<int, int>> mPairKeys;   // beside each pair, the keys of A and B
    // The partners of the particle being visited (at most every slot): key, fluid, distance, direction, q.
    std::vector<int> mFoundKey;
    std::vector<int> mFoundFluid;
    std::vector<float> mFoundDistance;
    std::vector<float> mFoundNx;
    std::vector<float> mFoundNy;
    std::vector<float> mFoundQ;

    // Returned for a cell outside the grid, emptied each time.
    std::vector<ParticleDescription> mScratchCellList;
};

// The records are shared with the world's reaction code in these exact shapes.
static_assert(sizeof(Fluids::ParticlePair) == 44, "a pair is eleven 4-byte fields");
static_assert(sizeof(Fluids::FluidCollisionRecord) == 24, "a record is two handles and a point");

}  // namespace Tarrow
