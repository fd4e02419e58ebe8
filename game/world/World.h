// Tarrow::World — one level in play: the grid of material cells painted by the
// level image, the level's fluids, its objects, the goal rules, effect
// particles, looping sounds and the terrain meshes built from the cells.
//
// A plain class (no base, nothing virtual). The play screen and the level
// editor make one World per level, load it, drive it every frame and delete it.
//
// Ownership: the World owns every pointer member marked "owned" below; a member
// left null is simply skipped by the destructor, so a World that never loaded a
// level is destroyed without harm. mHeroActor belongs to the character manager.
// The objects of mObjects belong to the World too; they are deleted by the
// object loading code, which knows their type (see the destructor).
//
// Loading (this file's part of it): createGridFromFile() reads the level image
// and builds every cell grid, the fluids and the starting particles, then hands
// over to loadLevelMetaFile() for the object file. loadLevelImageOnly() does the
// image step alone, synchronously, for tools and tests.
//
// Terrain: the cells are cleaned of features too thin to keep, classified by
// their open sides (edge masks), covered by greedy rectangles (fill mesh),
// smoothed and outlined along walked border strips (edge mesh), and given one
// collision segment per border cell. All of it is built on the CPU into the
// block records of mFillVBOs and mEdgeVBOs; the copy into GL vertex buffers
// happens only for buffers that were created while a GL context was current,
// so Worlds work (and are tested) without GL.
//
// Bad input is not thrown: cells outside the grid are skipped; an unreadable
// or oversized level image is logged, leaves the World without a grid and is
// reported through loadFailed(), as are a bad object file or object definition.
// Main (game) thread only; nothing is locked.
#pragma once

#include "game/world/Fluids.h"
#include "game/world/GameState.h"
#include "game/world/Grid.h"
#include "game/world/IndexGrid.h"
#include "game/world/TC.h"

#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/Particles/ParticleSet.h"
#include "Ostra/Graphics/Particles/RibbonParticleSet.h"
#include "Ostra/Graphics/RenderTarget.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Math/AABB.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/Curve.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/Sound/SoundEffectInstance.h"
#include "Ostra/Utilities/PropertyList.h"

#include <GLES/gl.h>

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Ostra {
class SkeletonActor;
}

namespace Tarrow {

class InteractiveObject;
class GameState;
class Portal;
class StarSeed;
class IcyHot;
class Switch;
class Bomb;
class WaterBalloon;
class PuffkinVacuum;
class AlgaeHider;

// The GPU vertex of the terrain meshes: position, a texture coordinate for each
// of the two texture units and a colour; 28 bytes, stride 28. (The engine has
// only the one-unit vertex, so the terrain keeps its own.)
struct PositionTwoTextureColorVert {
    Ostra::Vector2 position;   // world units, bytes 0-7
    Ostra::Vector2 texCoord0;  // texture unit 0, bytes 8-15
    Ostra::Vector2 texCoord1;  // texture unit 1, bytes 16-23
    Ostra::Color color;        // R, G, B, A bytes 24-27
};
static_assert(sizeof(PositionTwoTextureColorVert) == 28, "terrain vertices are 28 bytes");

// Orders cells row by row (top row first, then by column): the order the level
// image is read in, used by the World's per-cell maps.
struct GridCellOrder {
    bool operator()(GridCell const& a, GridCell const& b) const
    {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    }
};

class World {
public:
    // ---- Cells --------------------------------------------------------------

    // Per-cell border state of the material grid.
    enum CollisionStatus : int {
        CS_OPEN = 0,      // no solid material
        CS_SEGMENT = 1,   // a border cell holding a collision segment
        CS_INTERIOR = 2,  // solid, no segment
    };

    // Sides of a cell; the same bits make up every edge mask.
    enum Direction : int {
        DIR_NONE = 0,
        DIR_UP = 1,     // row - 1
        DIR_RIGHT = 2,  // column + 1
        DIR_DOWN = 4,   // row + 1
        DIR_LEFT = 8,   // column - 1
    };

    // Which of a cell's three edge masks a strip walk follows.
    enum EdgeTypeFlag : int {
        ETF_SMOOTHING = 0,
        ETF_OUTLINE = 1,
        ETF_COLLISION = 2,
    };

    // What a strip walk produces (bits).
    enum StripMode : int {
        SM_TRIANGLES = 1,  // smoothing triangles into the fill vector
        SM_OUTLINE = 2,    // outline band into the edge vector
        SM_COLLISION = 4,  // collision segments into the cells
    };

    // The record of one cell of mMaterialGrid (28 bytes).
    struct MaterialInfo {
        Ostra::Vector2 segmentStart;  // collision segment of a border cell (status CS_SEGMENT)
        Ostra::Vector2 segmentEnd;
        int nearestEdgeCell;          // solid interior: index of the nearest border cell within 1, or -1
        uint8_t segmentMaterial;      // material of the strip cell whose outline gave the segment
        uint8_t material;             // TC::MaterialType
        uint8_t algaeFeedCount;       // fluid contacts feeding an algae cell
        uint8_t collisionStatus;      // CollisionStatus
        uint8_t smoothingMask;        // Direction bits: sides smoothed in the fill
        uint8_t outlineMask;          // sides outlined
        uint8_t collisionMask;        // sides that collide
    };

    // One terrain vertex buffer of a block and material. The CPU copy `verts`
    // holds what was (or would have been) uploaded: the first min(count,
    // capacity) vertices of the last build.
    struct VBOData {
        GLuint vao = 0;     // vertex array object; 0: none (plain buffers)
        GLuint vbo = 0;     // GL vertex buffer; 0: no GL buffer, the CPU copy only
        int count = 0;      // vertices of the last build, not clamped to the capacity
        int capacity = 0;   // vertices the buffer holds
        int glCapacity = 0;  // vertices the GL buffer's storage holds so far (made as uploads need it)
        std::vector<PositionTwoTextureColorVert> verts;
    };

    // How strip walkers turn and where the open side of a cell lies, per edge mask.
    struct EdgeLookupEntry {
        int dirForward;      // walking direction of the forward pass
        int dirBackward;     // of the backward pass
        int turnForward;     // 0 counter-clockwise, 1 clockwise (on screen)
        int turnBackward;
        Ostra::Vector2 cornerA;  // ends of the open side in walking order, half cells from the centre, y up
        Ostra::Vector2 cornerB;
        int runAhead;        // mask the nodes ahead of a step must have (-1 none)
        int runBehind;       // mask the nodes behind it must have (-1 none)
        int unused0;
        int unused1;
    };

    // One cell of a walked strip (44 bytes).
    struct StripNode {
        GridCell cell;
        GridCell outerCell;  // starts as the cell; a long step records its open neighbour
        int edgeMask;
        int kind;            // 2 plain, 1 step, 0 kept corner
        bool hasFirstPoint;
        bool hasSecondPoint;
        Ostra::Vector2 firstPoint;
        Ostra::Vector2 secondPoint;
    };
    static constexpr int kStripRingSize = 1 << (2 * TC::VIS_BLOCK_SHIFT_SIZE);  // 1024

    // ---- Sprites of algae and coal cells -------------------------------------

    struct AlgaeDot {
        Ostra::Vector2 position;  // cell centre
        int variant = 0;          // index into mAlgaeTextures
        float baseAngle = 0.0f;   // radians
        float angle = 0.0f;
        Ostra::Vector2 baseSize;
        Ostra::Vector2 size;
        float timer = 0.0f;
        float rockingSpeed = 0.0f;
    };

    struct CoalDot {
        Ostra::Vector2 position;  // cell centre
        int variant = 0;          // index into mCoalTextures
        float angle = 0.0f;       // radians
        Ostra::Vector2 size;
        Ostra::Color color;
        float glowPhase = 0.0f;   // 0..0.4
        bool glowRising = true;
        bool glows = false;       // every third coal dot of a level glows
    };

    // ---- Input, queries and effects (used by the frame, touch and query code) --

    // One queued touch.
    struct TouchEvent {
        int type;  // 0 down, 1 moved, 2 up
        int finger;
        Ostra::Vector2 position;          // world position
        Ostra::Vector2 previousPosition;  // equal to position for down and up
    };

    // What a finger is bound to.
    struct TouchOwner {
        int ownerType = 0;                      // 0 none (the finger digs), 1 an object
        InteractiveObject* object = nullptr;    // the holding object when ownerType is 1
    };

    enum TempChange : int {
        TC_HEAT = 0,
        TC_COOL = 1,
        TC_NEUTRALISE = 2,
    };

    // What a raycast hit.
    struct RaycastResults {
        InteractiveObject* object = nullptr;          // null for a terrain hit or no hit
        TC::MaterialType material = TC::MT_EMPTY;     // the material of the cell hit
        GridCell cell;                                // written on a terrain hit only
        Ostra::Vector2 point;                         // crossing point, cell centre, or the ray's end
        Ostra::Vector2 normal;                        // written on an object hit only
        float distance = 0.0f;
    };

    // A rectangle of cells of the object file whose fluid starts moving.
    struct RegionInfo {
        GridCell topLeft;
        GridCell bottomRight;
        Ostra::PropertyList properties;
    };

    // A flip switch playing its turn-on pulses.
    struct SwitchAnimInfo {
        float time = 0.0f;  // seconds since the switch turned on
        int pulses = 0;     // pulses started
    };

    // What a raycast filter callback receives; set `skip` to leave the candidate out.
    struct RaycastFilterParameters {
        InteractiveObject* candidate;
        bool skip;
    };

    // The initial motion given to effect particles made over a pool (C the
    // pool's mean position, d the unit vector from C to the fluid particle).
    enum PoolParticleMovement : int {
        PPM_RANDOM = 0,       // speed x a random unit vector
        PPM_OUTWARD = 1,      // speed x d
        PPM_INWARD = 2,       // -speed x d
        PPM_SWIRL_LEFT = 3,   // -speed x d turned by +120 degrees
        PPM_SWIRL_RIGHT = 4,  // -speed x d turned by -120 degrees
        PPM_FOLLOW = 5,       // the fluid particle's own motion
        PPM_NONE = 6,
    };

    // Touch queue limits: beyond kTouchQueueSoftLimit events a move is merged
    // into the finger's queued move (or dropped), beyond kTouchQueueHardLimit
    // every event is dropped but the up of a finger that is down, so a World
    // that is not stepped cannot grow without bound and no finger stays down.
    static constexpr size_t kTouchQueueSoftLimit = 256;
    static constexpr size_t kTouchQueueHardLimit = 512;

    // ---- Kinds of object --------------------------------------------------------

    // What the World needs of particular kinds of object (bombs, balloons,
    // switches, soft bodies...), behind one interface so the World runs with
    // the base class alone. The World owns one (createDefaultObjectKinds(),
    // WorldKinds.cpp, answers neutrally for every kind the base cannot
    // represent); setObjectKinds replaces it. Every call may get null or an
    // object of another kind and must then answer neutrally.
    class ObjectKinds {
    public:
        virtual ~ObjectKinds() = default;

        // The objects behind the World's typed lists (null for null).
        virtual InteractiveObject* objectOf(Bomb* bomb) = 0;
        virtual InteractiveObject* objectOf(IcyHot* icicle) = 0;
        virtual InteractiveObject* objectOf(Switch* sw) = 0;
        virtual InteractiveObject* objectOf(Portal* portal) = 0;
        virtual InteractiveObject* objectOf(StarSeed* star) = 0;
        virtual InteractiveObject* objectOf(WaterBalloon* balloon) = 0;
        virtual InteractiveObject* objectOf(PuffkinVacuum* vacuum) = 0;

        // Collectible (kind 3): exposed state 0 buried, 1 partly, 2 fully exposed.
        virtual int collectibleExposedState(InteractiveObject* collectible) = 0;
        virtual void setCollectibleExposed(InteractiveObject* collectible, int state) = 0;

        // Switch: the objects it is connected to, its type (1 momentary) and a momentary press at `at`.
        virtual std::vector<InteractiveObject*> switchConnectedObjects(Switch* sw) = 0;
        virtual int switchType(InteractiveObject* sw) = 0;
        virtual void triggerMomentary(InteractiveObject* sw, Ostra::Vector2 const& at) = 0;

        // Bomb (kind 2): its blast radius; arming it (`immediately`: straight
        // to the blast, without the flash).
        virtual float bombBlastRadius(InteractiveObject* bomb) = 0;
        virtual void setBombToExplode(InteractiveObject* bomb, bool immediately) = 0;

        // Star (kind 12): killed by an explosion.
        virtual void killStar(InteractiveObject* star) = 0;
        // Water balloon (kind 16): popped for `reason`.
        virtual void popBalloon(InteractiveObject* balloon, int reason) = 0;
        // Pipe (kind 20): the world position of end `end` (0 at path parameter
        // 0, 1 at 1); false when it has no such end. Bursting an end.
        virtual bool pipeEndPosition(InteractiveObject* pipe, int end, Ostra::Vector2& position) = 0;
        virtual void explodePipe(InteractiveObject* pipe, int end) = 0;

        // Temperature ray (kind 15): temperature type (0 cold, 1 hot, 2 matter), beam type (1 touch).
        virtual int rayTemperatureType(InteractiveObject* ray) = 0;
        virtual int rayBeamType(InteractiveObject* ray) = 0;
        // Temperature ball (kind 14): cold or hot; a touch of a solid cell.
        virtual bool temperatureBallIsCold(InteractiveObject* ball) = 0;
        virtual void temperatureBallTouchedMaterial(InteractiveObject* ball, GridCell const& cell, int material) = 0;

        // Spout (kind 11): fluid temperature (0 neutral, 1 hot, 2 cold), touch
        // spout, the fluid at the head of its queue (-1 none), endless and open.
        virtual int spoutFluidTemperature(InteractiveObject* spout) = 0;
        virtual bool spoutIsTouch(InteractiveObject* spout) = 0;
        virtual int spoutNextFluid(InteractiveObject* spout) = 0;
        virtual bool spoutIsEndlessOpen(InteractiveObject* spout) = 0;

        // Soft bodies (kinds 6, 14, 16): their point masses (null: not a soft
        // body), world friction and elasticity, and whether they collide with `other`.
        virtual Ostra::ParticleSet* softBodyPoints(InteractiveObject* body) = 0;
        virtual float softBodyFriction(InteractiveObject* body) = 0;
        virtual float softBodyElasticity(InteractiveObject* body) = 0;
        virtual bool softBodyCollidesWith(InteractiveObject* body, InteractiveObject* other) = 0;
    };

    // The answers of the kinds' own classes (neutral for objects of other classes).
    static ObjectKinds* createDefaultObjectKinds();
    // Takes ownership of `kinds` (null restores the default).
    void setObjectKinds(ObjectKinds* kinds);

    // ---- Life cycle ------------------------------------------------------------

    // An empty World: the lookup tables, the vertex scratch, the loop-sound
    // requests and the texture scale; no grid, no fluids, no objects.
    World(float cellSize, int viewWidthCells);
    // Releases everything the World owns (see the header note on objects).
    ~World();

    World(World const&) = delete;
    World& operator=(World const&) = delete;

    // ---- Level image -------------------------------------------------------------

    // Largest level image side in pixels; a larger image is refused before it
    // is decoded. The shipped levels are at most 100 pixels on a side; the cap
    // leaves room for bigger home-made levels while bounding what a downloaded
    // image can cost (load time, memory and every frame's terrain work grow
    // with the area).
    static constexpr int kMaxLevelImageSide = 160;

    // Reads the level image at `imagePath` (plain path, no platform tags) and,
    // once it is in, builds the level from it and continues with
    // loadLevelMetaFile(). Returns at once; an unreadable image is logged and
    // leaves the World without a grid.
    void createGridFromFile(std::string const& imagePath);
    // Builds the level from a texture's pixels: `data` is an
    // Ostra::TextureDataCallbackParameters* (content size from the texture, rows
    // of the texture's allocated width), then continues with loadLevelMetaFile().
    void createGridFromFileDataCallback(void* data);
    // The image step alone, synchronously: true when the image was read and the
    // level built. No object file is read and no mesh is built.
    bool loadLevelImageOnly(std::string const& imagePath);
    // Builds grids, bounds, materials, dots, ice cells and particles from
    // width x height pixels whose rows are `stride` pixels apart (rows from the
    // top). False, with nothing changed, for sizes outside 1..kMaxLevelImageSide,
    // a stride below the width or too few pixels.
    bool buildLevelFromPixels(int width, int height, int stride, std::vector<Ostra::Color> const& pixels);
    // The object-file step of loading: reads mMetaFilePath (no platform tags)
    // into loadLevelMetaFileCallback.
    void loadLevelMetaFile();
    // Deletes every object of mObjects, last first; the objects still left are
    // told of each deletion first, and every World list naming objects is emptied.
    void _deleteObjects();

    // The palette index nearest to `colour` (alpha ignored; ties keep the lower index).
    static int paletteIndexForColor(Ostra::Color const& colour);

    // Records the sprite of an algae / coal cell (replacing one already there);
    // a cell outside the grid is ignored.
    void _addAlgaeDot(GridCell const& cell);
    void _addCoalDot(GridCell const& cell);

    // ---- Terrain -------------------------------------------------------------------

    // Full rebuild of every block for dirt, rock and ice.
    void rebuildPolygonsForGrid();
    // Full rebuild of every block for the listed materials: status reset, cell
    // clean-up, collision segments, then meshes and nearest edge cells.
    void createPolygonsForGrid(std::vector<TC::MaterialType> const& materials);
    // The same sweeps over the blocks flagged in mVisBlockRedraw (flags stay set).
    void createPolygonsForGrid();
    // Cell clean-up and edge masks of one block (the vectors are not used).
    void calculateCollisionForGrid(std::vector<PositionTwoTextureColorVert>& fill,
                                   std::vector<PositionTwoTextureColorVert>& edge, GridCell block);
    // Collision segments of one block from the collision strips of all solids.
    void createCollisionForGrid(std::vector<PositionTwoTextureColorVert>& fill,
                                std::vector<PositionTwoTextureColorVert>& edge, GridCell block);
    // Quads, smoothing triangles and outline of material `m` in one block,
    // built into the vectors and stored in the block's buffers.
    void createPolygonsForGrid(std::vector<PositionTwoTextureColorVert>& fill,
                               std::vector<PositionTwoTextureColorVert>& edge, GridCell block, TC::MaterialType m);

    // Creates the buffer records of materials 1, 2, 3 in every block (replacing
    // the maps' old records without deleting GL objects: call after a context
    // loss, or after _cleanupVboVao). GL buffers are made only while a GL context
    // is current; otherwise the records keep CPU copies only.
    void _initializeMaterialVBOs();
    // Deletes the blocks' GL buffers (when a context is current) and empties the maps.
    void _cleanupVboVao();

    // Cell clean-up over the inclusive rectangle `from`..`to` (clamped to the
    // grid), then the edge masks of every cell of it.
    void _calculateCollisionGrid(GridCell from, GridCell to);
    // The two halves of it.
    void _cleanUpCells(GridCell from, GridCell to);
    void _writeEdgeMasks(GridCell from, GridCell to);
    // The three edge masks of one cell of material `material`.
    void _getGridEdgeValue(GridCell const& cell, int material, uint8_t& smoothing, uint8_t& outline,
                           uint8_t& collision) const;
    // Clears one dirt cell on a side of a one-cell tunnel; false when the cell
    // is not open or a side cell lies outside the grid.
    bool _expandTunnel(GridCell const& cell, Direction const& dir, int cols, int rows);
    // Makes a cell empty (material, status, masks) and drops its ice, algae or coal record.
    void _clearCell(GridCell const& cell);
    // Flags the cell's block, and neighbouring blocks within 10 cells, for rebuilding.
    void _flagCellForRedraw(GridCell const& cell);
    // The nearest cell of `material` in rings around `from` (radius capped at
    // 8), or `from` when none.
    GridCell _getClosestGridCell(GridCell const& from, int radius, int material) const;
    // The same by collision status (radius capped at 2).
    GridCell _getClosestGridCellFromColStatus(GridCell const& from, int radius, CollisionStatus status) const;
    // Nearest border cell of every interior cell of a block.
    void _calculateClosestEdgeCellsForVisBlock(GridCell block);

    // Greedy rectangles of material `material` inside the block's cell range.
    void _findLargestQuadFromStartingGridCell(GridCell const& start, int& width, int& height, int material,
                                              GridCell const& end);
    bool _searchRightWithHeight(GridCell const& start, int& width, int height, int material, GridCell const& end);
    bool _searchDownWithWidth(GridCell const& start, int width, int& height, int material, GridCell const& end);
    // Six strip vertices of the rectangle of cells first..last.
    void _createPolyWithGridCells(std::vector<PositionTwoTextureColorVert>& fill, GridCell const& first,
                                  GridCell const& last, int material);
    // A vertex at `position` with the material's colour and both coordinates.
    PositionTwoTextureColorVert _makeFillVertex(Ostra::Vector2 const& position, int material) const;
    // The rock-shadow coordinate of a position for a material.
    Ostra::Vector2 _shadowCoordinate(Ostra::Vector2 const& position, int material) const;
    // Pixel size of the rock silhouette target (the target's, or the one it
    // would be given), and its texture-coordinate rectangle.
    void _rockTargetGeometry(int& width, int& height, Ostra::Vector2& minUV, Ostra::Vector2& maxUV) const;
    // Stores `verts` into the record (count, CPU copy, GL buffer when there is
    // one); true when they differ from what it held. Identical vertices are
    // not uploaded again.
    bool _uploadVerts(VBOData& record, std::vector<PositionTwoTextureColorVert> const& verts);

    // Runs the four rebuild sweeps over all blocks, or only the flagged ones.
    void _rebuildBlocks(std::vector<TC::MaterialType> const& materials, bool flaggedOnly);

    // ---- Keeping a rebuilt block's meshes ------------------------------------------------
    // Most flagged blocks come back with nothing their meshes read changed
    // (fluid in algae flags its cells every step). What each block's meshes
    // were last built from is kept; a flagged block whose inputs are the same
    // again keeps its meshes instead of building the very same vertices.
    struct BlockMeshInputs {
        bool known = false;          // false: build the block
        std::vector<uint8_t> cells;  // material, smoothing and outline mask of every cell the build reads
        int records[12] = {};        // vertex count and kept size of the block's six buffer records, -1 none
    };
    // The level-wide values that go into every terrain vertex: grid geometry,
    // colours, outline widths, smoothing spans, shadow and texture placement,
    // the edge lookup table.
    void _meshLevelInputs(std::vector<uint8_t>& out) const;
    // The cells a block's meshes read: the block, the five cells its strips
    // reach to the right and below, and the cell a walk may step beyond
    // (one spare cell on each side), clipped to the grid.
    void _blockMeshCells(GridCell block, std::vector<uint8_t>& out) const;
    void _blockMeshRecords(GridCell block, int (&out)[12]) const;
    // The block's place in the per-block lists of a list size, or -1 before
    // a rebuild has made them.
    int _blockSlot(GridCell block, size_t listSize) const;
    // At the start of a rebuild: forgets every block's inputs when the
    // level-wide ones or the number of blocks changed.
    void _beginBlockMeshReuse();
    // True when the block's meshes were last built from exactly what they
    // would be built from now (its cells are left in mMeshCellsScratch).
    bool _blockMeshesCurrent(GridCell block);
    // After building a block's meshes: keeps what they were built from, or
    // forgets it when not every material with buffers was built.
    void _rememberBlockMeshInputs(GridCell block, bool allMaterials);
    // The same for a block's collision strips. They only read the material
    // and collision mask of the cells they walk, and what they do to the grid
    // is a list of segments offered to cells (_considerOutlineForCollision,
    // which weighs each against the cell's segment at the time): a block
    // whose walked cells are unchanged offers its kept list again, in order.
    struct SegmentOffer {
        int cell;  // x + y * columns
        Ostra::Vector2 start;
        Ostra::Vector2 end;
        uint8_t material;
    };
    struct BlockSegmentInputs {
        bool known = false;
        std::vector<uint8_t> cells;  // material and collision mask of every cell the strips read
        std::vector<SegmentOffer> offers;
    };
    // The cells a block's collision strips read: the block and the first
    // column and row past it, the cell a walk may step beyond, and a spare
    // cell on each side, clipped to the grid.
    void _blockSegmentCells(GridCell block, std::vector<uint8_t>& out) const;
    // createCollisionForGrid, or the block's kept offers when its cells are
    // unchanged (only within a rebuild, after _beginBlockMeshReuse).
    void _createOrReplayCollision(GridCell block);
    // calculateCollisionForGrid, skipped when the cells it reads (materials
    // two cells around the block and its first column and row past it, the
    // edge masks) are what they were after its last run and that run removed
    // no cell: the clean-up would remove nothing again, the masks come out
    // as they are.
    void _cleanUpOrKeep(GridCell block);
    void _blockCleanUpCells(GridCell block, std::vector<uint8_t>& out) const;

    // ---- Strips ----------------------------------------------------------------------

    // Which cells a strip may consist of (the strip's material is `strip`).
    struct ConsiderSameDefault {  // fill smoothing of every material; outline of dirt and ice
        static bool belongs(int cell, int strip) { return cell == strip; }
    };
    struct ConsiderSameRockOutline {  // rock outline
        static bool belongs(int cell, int) { return cell == TC::MT_ROCK; }
    };
    struct ConsiderSameAll {  // collision strips: every solid counts as one
        static bool belongs(int cell, int)
        {
            return cell == TC::MT_DIRT || cell == TC::MT_ROCK || cell == TC::MT_ICE || cell == TC::MT_COAL ||
                   cell == TC::MT_INVISIBLE_WALL;
        }
    };


    // Walks every strip starting inside `from`..`to` whose cells belong by
    // `Policy`; produces what `mode` asks for. Span -1: per-material spans.
    template <class Policy>
    void _processSmoothingStrips(GridCell from, GridCell to, int material, EdgeTypeFlag type,
                                 std::vector<PositionTwoTextureColorVert>& fill,
                                 std::vector<PositionTwoTextureColorVert>& edge, int mode, int span);
    template <class Policy>
    void _walkStrip(GridCell start, GridCell from, GridCell to, int material, EdgeTypeFlag type,
                    std::vector<PositionTwoTextureColorVert>& fill, std::vector<PositionTwoTextureColorVert>& edge,
                    int mode, int span);
    // One smoothing triangle as five strip vertices p0, p0, p1, p2, p2.
    void _addSmoothingTriangle(std::vector<PositionTwoTextureColorVert>& fill, Ostra::Vector2 const& p0,
                               Ostra::Vector2 const& p1, Ostra::Vector2 const& p2, int material);
    // Offers a collision segment to a cell; a cell that has one keeps the more centred.
    void _considerOutlineForCollision(GridCell const& cell, Ostra::Vector2 const& start, Ostra::Vector2 const& end,
                                      Ostra::Vector2 const& current, uint8_t material);

    // Helpers of the walker (WorldStrips.cpp).
    int _edgeMaskOf(GridCell const& cell, EdgeTypeFlag type) const;
    Ostra::Vector2 _cornerPoint(GridCell const& cell, Ostra::Vector2 const& corner) const;
    bool _insideGrid(GridCell const& cell) const;
    void _finishStrip(int material, int mode, int span, int backwardCount, int forwardCount, bool closed,
                      std::vector<PositionTwoTextureColorVert>& fill, std::vector<PositionTwoTextureColorVert>& edge);
    void _emitOutlineBand(int pointCount, int material, std::vector<PositionTwoTextureColorVert>& edge);

    // ---- Frame and touches ---------------------------------------------------------------

    // Touches only join the queue; nothing changes before the next preUpdate.
    void handleTouchDown(int finger, Ostra::Vector2 const& pos);
    void handleTouchMoved(int finger, Ostra::Vector2 const& pos, Ostra::Vector2 const& previous);
    void handleTouchUp(int finger, Ostra::Vector2 const& pos);
    // Whether an up of `finger` would still change anything: its latest queued
    // event is not an up, or it has no queued event and is bound or digging.
    bool _touchUpMatters(int finger) const;
    // Once per frame before the fixed steps: fluid trails, redraw flags
    // cleared, the queued touches replayed in order, the queue emptied.
    void preUpdate(float dt);
    // 1 with `object` set when `pos` belongs to an object (the top-most
    // containing interactive object, or the nearest within its slop), else 0
    // with `object` untouched.
    int _getTouchOwnerForPos(Ostra::Vector2 const& pos, InteractiveObject*& object);
    // The fluids' gravity direction (the level editor's tilt); nothing without fluids.
    void setAccelerometer(Ostra::Vector2 const& tilt);

    // ---- Digging ----------------------------------------------------------------------------

    // The finger's dig along from..to: the finger radius (bonus levels the
    // larger), mDiggableMaterials, effects on. The materials cleared.
    std::vector<TC::MaterialType> _clearMaterialInCapsule(Ostra::Vector2 const& from, Ostra::Vector2 const& to);
    // Clears every cell of `materials` whose centre lies strictly within
    // `radius` of the segment (clamped to the grid; nothing for a radius that
    // is not above 0 or without a grid). Each material cleared is listed once,
    // in the order first cleared. The unnamed flag has no effect. With
    // `effects`: crumbs, chips and the digging sounds.
    std::vector<TC::MaterialType> _clearMaterialInCapsule(Ostra::Vector2 const& from, Ostra::Vector2 const& to,
                                                          float radius, std::vector<int> materials, bool,
                                                          bool effects);
    // Recomputes a collectible's exposed state from the cells inside its shapes.
    void _collectibleIsRevealedCheck(InteractiveObject* collectible);

    // ---- Fixed step -------------------------------------------------------------------------

    // One fixed step of dt seconds (the play screen passes TC::PhysicsUpdateRate);
    // a step that is not above 0 does nothing.
    void update(float dt);
    // The play screen's accumulator: adds dt x TC::PhysicsUpdateScaleFactor
    // (nothing for a negative or non-number dt) and takes out every whole
    // TC::PhysicsUpdateRate; the number of fixed steps to run this frame.
    // At most kMaxFixedStepsPerFrame steps; the time beyond them is dropped.
    static int takeFixedSteps(float& accumulator, float dt);
    static constexpr int kMaxFixedStepsPerFrame = 600;
    // Removes a dead object: scene links, finger bindings, notices to the
    // others, every World list that names it; then deletes it.
    void _removeObjectAt(size_t index);

    // ---- Collisions -------------------------------------------------------------------------

    // Fluid particles against the level's sides and the solid cells, with the
    // ground's reactions (ice, coal, algae).
    void _resolveParticleCollisions();
    // Fluid particles against objects; soft bodies against the level, the
    // cells and the other objects.
    void _resolveObjectCollisions();
    // A soft body (kinds 6, 14, 16) against a solid object, and against another soft body.
    void _handleFloaterVsObjectCollision(InteractiveObject* body, InteractiveObject* object);
    void _handleFloaterVsFloaterCollision(InteractiveObject* a, InteractiveObject* b);
    // Moves a point out of the segment s0..s1 to `radius` in front of it and
    // bends its motion (kt tangential, kn normal share); false without contact.
    static bool _segmentContact(Ostra::Vector2& position, Ostra::Vector2& previous, Ostra::Vector2 const& s0,
                                Ostra::Vector2 const& s1, float radius, float kt, float kn);

    // ---- Reactions and pool temperature -------------------------------------------------------

    // Policies of pool gathering: which neighbours join.
    struct ConsiderPoolAny {
        static bool accepts(float) { return true; }
    };
    struct ConsiderPoolFreezing {
        static bool accepts(float temperature) { return temperature <= -TC::TEMP_THRESHOLD; }
    };
    struct ConsiderPoolBoiling {
        static bool accepts(float temperature) { return temperature >= TC::TEMP_THRESHOLD; }
    };

    // Registers the fluid-pair reactions with mFluids (once per level).
    void _setupFluidCollisions();
    // Heats, cools or neutralises the pool of `particle`; the pool's size (0 for a dead particle).
    int changePoolTemperature(ParticleDescription const& particle, TempChange change, float hScale,
                              bool thresholdOnly);
    // Heating melts the ice block of `cell` (giving back its frozen water); the block's size.
    int changeMaterialPoolTemperature(GridCell const& cell, TempChange change);
    // Removes the pool of `particle` (with smoke for ooze); the number removed.
    int _killFluidPool(ParticleDescription const& particle, float hScale);
    void _convertPoolToFluidType(ParticleDescription const& particle, std::set<unsigned>& pool, TC::FluidType fluid);
    void _addParticlesOverPool(ParticleDescription const& particle, std::set<unsigned> const& pool, int imageMin,
                               int imageMax, float chance, PoolParticleMovement movement, float speed,
                               float lifetimeMin, float lifetimeMax, float spinMin, float spinMax, float sizeMin,
                               float sizeMax, float endSizeMin, float endSizeMax);
    // The connected pool of `p` in `set`, depth first (iteratively, in the
    // order a recursive walk would take).
    template <class Policy>
    void _addParticleAndNeighbors(ParticleDescription const& p, float hScale, std::set<unsigned>& pool,
                                  Ostra::FluidParticleSet* set, Policy policy);
    // The 4-connected block of cells of `material` around `cell`.
    void _findMaterialPool(GridCell const& cell, TC::MaterialType material, std::set<GridCell, GridCellOrder>& block);
    // Empties the 3 x 3 cells around `cell`.
    void removeIceCell(GridCell const& cell);
    void _fluidCollisionCallback_WaterVsBlackOoze(void* data);
    void _fluidCollisionCallback_BlackOozeVsBlackOoze(void* data);
    // Sources of cold and heat left in the level (999: inexhaustible).
    int coolingElementCount();
    int heatingElementCount();

    // ---- Explosions ---------------------------------------------------------------------------

    // Destroys the pool of `p` and explodes at its centre, sized by the pool;
    // the number of particles destroyed (0 for a dead particle, no explosion).
    int explodePool(ParticleDescription const& p, float hScale);
    void goExplosion(Ostra::Vector2 const& centre, float radius, float power, bool pipes, bool spouts);
    // The explosion; `source` (may be null) is spared. A radius that is not
    // above 0 blasts no cells and pushes no particles.
    void _goExplosion(Ostra::Vector2 const& centre, float radius, float power, InteractiveObject* source, bool pipes,
                      bool spouts);
    void _applyBombForce(Ostra::Vector2 const& centre, float radius, float power);

    // ---- Queries ----------------------------------------------------------------------------

    // What the segment start..end hits first: an object (filter may skip
    // candidates) or a solid cell not in `passThrough` at least
    // `minCellDistance` from the start. True when something was hit.
    bool raycast(Ostra::Vector2 const& start, Ostra::Vector2 const& end, float minCellDistance,
                 Ostra::SharedPtr<Ostra::Callback> filter, std::vector<TC::MaterialType>& passThrough,
                 RaycastResults& results);
    // The material of the cell under `position` (clamped to the grid; empty without a grid).
    TC::MaterialType getMaterialForPosition(Ostra::Vector2 const& position);
    // Stops every looping sound of the level and the objects' sounds.
    void stopSounds();
    // Nothing to check.
    void checkOneTimeAchievements();

    // ---- Post-update, graphics context and drawing (WorldPostUpdate.cpp, WorldDraw.cpp) ------

    // What draw() paints besides the backdrop, the algae and coal sprites, the
    // effect particles and the wind ribbons, which it always paints.
    enum DrawFlags : int {
        DF_TERRAIN = 1,
        DF_FLUIDS = 2,
        DF_OBJECTS = 4,  // both object passes and the hero
    };

    // Once per frame after the fixed steps: the hero, the temperature rays'
    // crossings, the fans' wind ribbons, ice sparkles; then the terrain of the
    // flagged blocks is rebuilt and their flags cleared. A dt that is not
    // above 0 (or not a number) moves nothing but still rebuilds.
    void postUpdate(float dt);
    // After a graphics context loss, with the new context current: forgets
    // the old GL objects without deleting them, makes the block buffers and
    // the rock target anew, rebuilds every mesh, remakes the fluids' graphics
    // and has the next draw render the rock silhouette again.
    void recreateGraphicsContext();
    // Makes mRockRTT for the grid: 4 texels a cell (rockTargetSide), RGBA4444,
    // linear, clamped. Leaves it empty without a grid, without a current GL
    // context or without render targets on this GL.
    void _setupRenderTextureBuffer();
    // The next power of two at or above 4 x `cells`, kept within 2..1024.
    static int rockTargetSide(int cells);

    // Paints one frame of the level seen by the camera (`size` world units
    // around `centre`; its projection must be loaded). The batch may be idle
    // or started on entry and is started (BM_LAYERED_OPTIMAL) on return. Needs
    // the GL context current. Without a grid only the sprites, particles and
    // backdrop are painted.
    void draw(Ostra::SpriteBatch* batch, Ostra::Vector2 centre, Ostra::Vector2 size, int flags);
    // The inclusive range of visibility blocks the view rectangle touches,
    // clamped to the block grid; false without blocks.
    bool _visibleBlockRange(Ostra::Vector2 const& centre, Ostra::Vector2 const& size, GridCell& from,
                            GridCell& to) const;
    // White where rock (its outline band included) is, black elsewhere, over the whole level.
    void _renderRockRTT();
    // The visible terrain: per material 1, 2, 3 its outline, then its fill.
    void _drawGrid(Ostra::SpriteBatch* batch, Ostra::Vector2 const& centre, Ostra::Vector2 const& size);
    // A world box that grows to hold what is added to it; empty at first.
    struct ChangedBox {
        float x0 = 1.0f, y0 = 1.0f, x1 = 0.0f, y1 = 0.0f;
        bool empty() const { return x0 > x1; }
        void add(ChangedBox const& box);
        bool overlaps(ChangedBox const& box) const;  // share a point (neither empty)
    };
    // The world boxes a cache must repaint. Changes far apart stay apart (a
    // few small repaints instead of one spanning them); overlapping ones
    // merge, and beyond kMost boxes all merge into one.
    struct ChangedBoxes {
        static constexpr size_t kMost = 8;
        std::vector<ChangedBox> boxes;
        bool empty() const { return boxes.empty(); }
        void add(ChangedBox const& box);
    };
    // The terrain painted once and copied each frame (WorldDraw.cpp): the view
    // as it stands, texel for pixel, and the whole level for a moving view.
    // Each remembers what it was painted for (both matrices, the viewport, the
    // textures used) and the world box whose meshes were rebuilt since.
    struct TerrainCacheKey {
        GLfloat matrices[32] = {};
        GLint viewport[4] = {};
        GLuint textures[9] = {};  // materials, outlines, rock target, backdrop (screen cache)
        bool sameView(TerrainCacheKey const& other) const;  // matrices and viewport
        bool operator==(TerrainCacheKey const& other) const;
    };
    struct TerrainCache {
        Ostra::SharedPtr<Ostra::RenderTexture2D> target;
        TerrainCacheKey key;
        bool valid = false;
        float texelsPerUnit = 0.0f;  // the level cache's resolution
        ChangedBoxes stale;          // world boxes repainted at the next use
        // The level cache is painted a tile at a time as tiles come into view:
        // 1 where a tile (mLevelCacheTile texels a side, row by row) is painted.
        std::vector<unsigned char> paintedTiles;
    };
    // The terrain copied from mScreenTerrain (a view at rest) or mLevelTerrain
    // (a moving view), each repainted first where blocks were rebuilt; false
    // (nothing drawn) when neither can serve this frame.
    bool _drawGridCached(GridCell const& from, GridCell const& to);
    bool _drawGridFromLevelCache(TerrainCacheKey const& view);
    // The terrain of the blocks from..to with the state _drawGrid sets around it.
    void _drawGridDirect(GridCell& from, GridCell& to);
    // Every terrain triangle of the blocks from..to, untextured in the current
    // colour, through whatever colour and depth masks are set: where terrain is.
    void _drawTerrainCoverage(GridCell const& from, GridCell const& to);
    // Calls `visit(record, most vertices)` for each terrain mesh of the blocks
    // from..to that draws, material by material as the coverage draws them.
    template <class Visit>
    void _forEachTerrainMesh(GridCell const& from, GridCell const& to, Visit visit) const;
    // Clears the pixel box (x, y, width, height) of `cache` and paints the
    // blocks from..to into it under the current matrices, then marks their
    // coverage in its alpha.
    void _repaintTerrainCache(TerrainCache& cache, GridCell from, GridCell to, int const box[4]);
    // The runs (first vertex, vertex count) of the first `vertices` of a
    // strip mesh that hold every triangle whose bounding box meets `clip`,
    // the strip taken in pieces of kStripPieceTriangles triangles. Every run
    // starts on an even vertex, so each triangle keeps its vertices in the
    // order the whole strip gives them: the same pixels, interpolated alike.
    static constexpr size_t kStripPieceTriangles = 32;
    static std::vector<std::pair<int, int>> stripRunsWithin(std::vector<PositionTwoTextureColorVert> const& verts,
                                                            size_t vertices, ChangedBox const& clip);
    // While set, terrain meshes draw only their runs within this world box
    // (a cache repaint, scissored to a box inside it).
    ChangedBox const* mTerrainClip = nullptr;
    // Block `block`'s meshes were rebuilt differently; `cellsOnly`: only
    // within reach of flagged cells (mTerrainFlaggedBoxes), else anywhere. The
    // block's box (with what its strips reach), cut to that, is stale in
    // each cache.
    void _terrainBlockChanged(GridCell const& block, bool cellsOnly);
    // One material's edge, resp. fill, buffers of the blocks fromBlock..toBlock;
    // `normalDraw` false is the silhouette pass of _renderRockRTT.
    void _drawGridMaterialOutline(int material, GridCell& fromBlock, GridCell& toBlock, bool normalDraw);
    void _drawGridMaterialFill(int material, GridCell& fromBlock, GridCell& toBlock, bool normalDraw);
    // Algae and coal dots and the coal glow; dots whose texture is missing are skipped.
    void _drawGridSprites(Ostra::SpriteBatch* batch);
    // The part of a dot picture that can show anything, widened by a texel for linear filtering:
    // texture coordinates, and where it starts and ends as fractions of the quad's size.
    // Not `known`: the whole picture is drawn.
    struct DotTrim {
        bool known = false;
        Ostra::Vector2 uvLow, uvHigh;
        Ostra::Vector2 low, high;
    };
    // From the texture's uploaded pixels (rows of getWidth() colours); the whole picture when it
    // is all see-through or its filters sample mipmaps.
    static DotTrim dotTrimFromPixels(Ostra::Texture const& texture, std::vector<Ostra::Color> const& pixels);
    // What drawQuad would draw, rasterising only the trimmed part (same texel under every pixel).
    static void drawTrimmedQuad(Ostra::SpriteBatch* batch, int layer, Ostra::SharedPtr<Ostra::Texture> const& texture,
                                DotTrim const& trim, Ostra::Vector2 const& pos, float angle,
                                Ostra::Vector2 const& size, Ostra::Color const& color);
    // The trim of `texture`, asked from its pixels on first use.
    DotTrim const& _dotTrim(Ostra::SharedPtr<Ostra::Texture> const& texture);
    // The glow colour of a coal dot of glow phase `g`.
    static Ostra::Color coalGlowColor(float g);
    // The parallax backdrop quad of `texture` (skipped when it is not loaded).
    void _drawBackdrop(Ostra::SpriteBatch* batch, Ostra::SharedPtr<Ostra::Texture> const& texture,
                       Ostra::Vector2 const& centre, Ostra::Vector2 const& size);
    // The fluids' background callback (Fluids::BackgroundDrawParameters*) and
    // their two refraction callbacks, which draw nothing.
    void _drawWaterBG(void* data);
    void _drawFluidRefractionColor(void* data);
    void _drawFluidRefractionAlpha(void* data);
    // Points the fluids' drawing callbacks at this World (once per Fluids).
    void _attachFluidCallbacks();

    // The fans' ribbons keep their curl in fields the ribbon set leaves to the
    // game: the curl angle (radians) in the spin, which ribbons never apply,
    // and the curl mode (0 or 2, chosen by the spawner) in the step field.
    static float& ribbonCurlAngle(Ostra::RibbonParticle<10>& p) { return p.mOmega; }
    static int& ribbonCurlMode(Ostra::RibbonParticle<10>& p) { return p.mStep; }
    // Steps 3-5 of postUpdate.
    void _updateWindRibbons(float dt);
    void _updateIceSparkles(float dt);

    // Drawing scratch: the effect textures that are loaded (others empty), and
    // the coal glow's texture when the effect list has no entry for it.
    std::vector<Ostra::SharedPtr<Ostra::Texture>> mDrawEffectTextures;
    Ostra::SharedPtr<Ostra::Texture> mCoalGlowTexture;
    // Dot trims by texture (the handle is kept so the key stays unique).
    std::map<Ostra::Texture const*, std::pair<Ostra::SharedPtr<Ostra::Texture>, Ostra::SharedPtr<DotTrim>>> mDotTrims;

    // ---- Members -----------------------------------------------------------------------

    // Geometry and cells.
    float mCellSize;
    int mViewWidthCells;
    Grid* mGrid;                                          // owned; image width + 4 by height + 7 cells
    IndexGrid<MaterialInfo>* mMaterialGrid;               // owned
    IndexGrid<int>* mScratchGrid;                         // owned; marks of the mesh and strip builders
    Grid* mVisBlockGrid;                                  // owned; 32 x 32-cell blocks
    IndexGrid<int>* mVisBlockRedraw;                      // owned; 1 = rebuild pending
    IndexGrid<std::map<int, VBOData>>* mFillVBOs;         // owned; per block, by material
    IndexGrid<std::map<int, VBOData>>* mEdgeVBOs;         // owned
    StripNode* mStripNodes;                               // owned, kStripRingSize; kept across levels
    Ostra::Vector2* mStripPoints;                         // owned, kStripRingSize
    int mStripPointCount;                                 // outline points of the last strip walked
    Ostra::AABB mLevelBounds;
    std::map<GridCell, int, GridCellOrder> mIceCells;     // ice cells holding frozen water (value 1)
    std::map<GridCell, AlgaeDot, GridCellOrder> mAlgaeCells;
    std::map<GridCell, CoalDot, GridCellOrder> mCoalCells;
    std::vector<Ostra::SharedPtr<Ostra::Texture>> mAlgaeTextures;  // by dot variant, filled at construction
    std::vector<Ostra::SharedPtr<Ostra::Texture>> mCoalTextures;

    // Construction-time tables.
    int mNeighborWeights[9];                  // 3 x 3 neighbourhood weights, row by row, centre 0
    std::vector<int> mRemovableMasks;         // sorted neighbour masks of removable cells
    EdgeLookupEntry mEdgeLookup[16];
    Ostra::Color mMaterialColor[7];
    Ostra::Vector2 mShadowOffset[7];          // texels
    float mShadowAngle[7];                    // radians
    Ostra::SharedPtr<Ostra::Texture> mOutlineTextures[7];
    float mOutlineWidth[7];
    int mSmoothSpan[7];
    Ostra::Vector2 mTexScale;                 // (q, -q), q = 1 / (cell size x (view width + 1))
    std::vector<PositionTwoTextureColorVert> mFillVerts;  // reused per block, capacity 2000
    std::vector<PositionTwoTextureColorVert> mEdgeVerts;  // capacity 1200

    // Rendering state.
    std::vector<Ostra::SharedPtr<Ostra::Texture>> mMaterialTextures;  // dirt, rock, ice fills (m - 1)
    Ostra::SharedPtr<Ostra::Texture> mRockBackdrop;
    Ostra::SharedPtr<Ostra::Texture> mRockBackdropBright;
    float mBackdropScale;
    Ostra::SharedPtr<Ostra::RenderTexture2D> mRockRTT;
    bool mRockRTTDirty;
    // The terrain painted once and copied each frame (see TerrainCache).
    TerrainCache mScreenTerrain;
    TerrainCache mLevelTerrain;
    TerrainCacheKey mTerrainLastView;  // what the previous frame showed
    ChangedBoxes mTerrainFlaggedBoxes;  // cells flagged for the next rebuild, with what their change reaches
    bool mBlockMeshesChanged = false;  // a block being rebuilt got vertices different from its old ones
    std::vector<BlockMeshInputs> mBlockMeshInputs;  // per block, x + y * block columns
    std::vector<uint8_t> mMeshLevelInputs;          // the level-wide inputs mBlockMeshInputs were built with
    std::vector<uint8_t> mMeshLevelScratch;
    std::vector<uint8_t> mMeshCellsScratch;
    std::vector<BlockSegmentInputs> mBlockSegmentInputs;  // per block, like mBlockMeshInputs
    struct BlockCleanUpInputs {
        bool known = false;
        std::vector<uint8_t> cells;  // material and the three edge masks, after a run that removed nothing
    };
    std::vector<BlockCleanUpInputs> mBlockCleanUpInputs;  // per block, like mBlockMeshInputs
    std::vector<SegmentOffer>* mSegmentOfferLog = nullptr;  // while set, strips append their offers to it
    bool mReuseBlockMeshes = true;  // false: every flagged block is built (tests compare the two)
    // The largest share of the view's pixels a cache repaints after a change;
    // beyond it painting directly is cheaper (the cache is painted anew later).
    float mTerrainRepaintShare = 0.5f;
    // The side of the level cache's tiles in texels (see TerrainCache::paintedTiles).
    int mLevelCacheTile = 256;
    // The frame's batch and camera while the terrain is drawn: the screen
    // cache paints the backdrop under the terrain with them, and then the
    // frame draws no backdrop of its own (mBackdropWithTerrain).
    Ostra::SpriteBatch* mTerrainBatch = nullptr;
    Ostra::Vector2 mTerrainCentre;
    Ostra::Vector2 mTerrainSize;
    bool mBackdropWithTerrain = false;
    float mSparkleTimer;

    // Fluids, objects and goals.
    Fluids* mFluids;                                      // owned
    std::vector<InteractiveObject*> mObjects;             // the level's objects (see the header note)
    std::vector<Portal*> mPortals;
    std::vector<StarSeed*> mStarSeeds;
    std::vector<IcyHot*> mColdIcicles;
    std::vector<Switch*> mActiveSwitches;
    std::map<Switch*, SwitchAnimInfo> mSwitchPulses;
    std::vector<Bomb*> mLitBombs;
    bool mDrawVacuumOutlines = false;  // objects outline their vacuum zones in red (a debug aid)
    WaterBalloon* mGoalBalloon;
    PuffkinVacuum* mPuffkinVacuum;
    GameState* mGameState;                                // owned by the goal rules, which create it
    Ostra::SkeletonActor* mHeroActor;                     // not owned
    bool* mConverterFluids;                               // owned, 3 flags by TC::FluidType
    bool* mTouchSpoutFluids;                              // owned, 3
    bool* mEndlessSpoutFluids;                            // owned, 3

    // Level data.
    std::string mLevelImagePath;
    std::string mMetaFilePath;
    Ostra::SharedPtr<Ostra::Callback> mLoadDoneCallback;
    int mPendingLoads;
    Ostra::PropertyList mLevelProperties;
    bool mBonusLevel;
    std::vector<RegionInfo> mRegions;
    std::string mLevelRequirements;
    bool mHideCollectibles;
    bool mEditorMode;

    // Input, effects and the play screen's hooks.
    std::vector<TouchEvent> mTouchEvents;
    std::map<int, TouchOwner> mTouchOwners;
    int mDigFinger;
    int mEfficientCutReports;                      // two-finger cuts reported (ACH_EFFICIENT_CUT)
    std::vector<TouchEvent> const* mReplayingTouches;  // the frame's events while preUpdate replays them
    std::vector<int> mDiggableMaterials;
    Ostra::ParticleSet* mEffectParticles;                 // owned
    Ostra::ParticleSet* mGlowParticles;                   // owned
    Ostra::RibbonParticleSet<10>* mWindRibbons[2];        // owned
    Ostra::SharedPtr<Ostra::Texture> mWindRibbonTexture;
    std::vector<Ostra::SharedPtr<Ostra::Texture>> mEffectTextures;
    Ostra::SharedPtr<Ostra::Curve> mBounceCurve;
    Ostra::SharedPtr<Ostra::Curve> mRockingCurve;
    std::vector<Ostra::Color> mFireColors;
    float mLastFrameTime;
    float mLevelTime;
    float mSpillClock;
    int mCollectBurstCountdown;
    Ostra::Vector2 mCollectBurstPos;
    bool mRemoveSteamAtTop;
    float mSteamCeiling;
    Ostra::SharedPtr<Ostra::Callback> mBombCallback;
    Ostra::SharedPtr<Ostra::Callback> mCollectibleCallback;
    int mHeroDrawLayer;

    // The sound groups of the loops, one fixed slot each in the lists below:
    // spouts by fluid type, fans by sound kind, rays by temperature type.
    static constexpr std::array<int, 3> kSpoutLoopGroups{{70, 71, 72}};
    static constexpr std::array<int, 2> kFanLoopGroups{{250, 260}};
    static constexpr std::array<int, 2> kLaserLoopGroups{{320, 321}};
    // The digging, switch hum and vacuum loops.
    static constexpr int kDigLoopGroup = 1;
    static constexpr int kSwitchHumLoopGroup = 113;
    static constexpr int kVacuumLoopGroup = 261;
    // Every loop group above: each World asks for all of them as it is made,
    // so the sound manager keeps them decoded from one level to the next.
    static std::vector<int> loopSoundGroups();
    // The effect particles' pictures and the wind ribbon's, in content paths,
    // each once: every level's load asks for all of them.
    static std::vector<std::string> effectPictureContentPaths();

    // Looping sounds, slot i holding group i of the tables above; a slot whose
    // group has not answered (or never will) holds null and stays silent,
    // while its timers, fades and counts run as for a sounding loop.
    Ostra::SharedPtr<Ostra::SoundEffectInstance> mDigSound;
    std::vector<Ostra::SharedPtr<Ostra::SoundEffectInstance>> mSpoutLoopSounds;
    std::vector<float> mSpoutLoopTimers;
    std::vector<Ostra::SharedPtr<Ostra::SoundEffectInstance>> mFanLoopSounds;
    std::vector<float> mFanLoopFades;
    std::vector<int> mFanLoopCounts;
    std::vector<Ostra::SharedPtr<Ostra::SoundEffectInstance>> mLaserLoopSounds;
    std::vector<int> mLaserLoopCounts;
    Ostra::SharedPtr<Ostra::SoundEffectInstance> mSwitchSound;
    Ostra::SharedPtr<Ostra::SoundEffectInstance> mVacuumSpoutSound;
    float mVacuumSpoutTimer;

    ObjectKinds* mKinds;  // owned; never null

    // Sound manager answers (SoundInstanceLoadedParameters*).
    void _gotOtherSE(void* data);
    void _gotSpoutSE(void* data);
    void _gotFanSE(void* data);
    void _gotLaserSE(void* data);
    // The file manager's answer to createGridFromFile.
    void _levelImageFileLoaded(void* data);

    // ---- Level loading, object wiring and the objects' event handlers ---------------------
    // (WorldLoading.cpp, WorldLevelFile.cpp, WorldHandlers.cpp, WorldLevelView.cpp)

    // Loads the level image `image`, then its object file (the image path with
    // ".xml"), then every object's definition file; `done` is invoked once, with
    // null data, when the level is ready (possibly before loadLevel returns).
    void loadLevel(std::string const& image, Ostra::SharedPtr<Ostra::Callback> done);
    void loadLevel(std::string const& image, std::string const& objectFile, Ostra::SharedPtr<Ostra::Callback> done);
    // Why the level loaded last cannot be played; empty while all is well. A
    // missing or undecodable level image stops loading there (`done` never
    // runs); a missing or malformed object file, or an object whose definition
    // cannot be read, lets loading complete (`done` runs) with a level that is
    // not the one its files describe. The play screen polls it and leaves.
    bool loadFailed() const { return !mLoadFailure.empty(); }
    std::string const& loadFailure() const { return mLoadFailure; }
    // Whether the level loaded last has completed (its `done` has run).
    bool loadDone() const { return mLoadDoneReported; }
    // The level property "LevelTag"; "" when absent.
    std::string getWorldlocationTag() const;
    // The file manager's answer for the object file: reads, creates and wires
    // every object. A missing or malformed file gives a level without objects.
    void loadLevelMetaFileCallback(void* data);
    // Definition-load answers of objects and portal doors, and of automatic tracks.
    void interactiveObjectLoaded(void* data);
    void trackObjectLoaded(void* data);
    // Scene links of the objects' "Parent" names (world transforms kept).
    void _setupObjectParents();
    // Terrain buffers, effect sets, textures and curves; then the completion check.
    void loadLevelPart2();
    // Completes the level once nothing is pending (the done callback runs once per level).
    void _levelDoneLoadingCheck();
    void loadLevelDone();
    void _addAlgaeHiderAlgaeDots(AlgaeHider* hider);
    // Cells under the object's shapes become `material` (empty cells only unless `overwrite`).
    void _fillMaterialGridUsingObjectShape(InteractiveObject* object, TC::MaterialType material, bool overwrite);
    // Names, loads and adds to the level the doors `portal` made (once per portal).
    void _takePortalDoors(Portal* portal);
    // Points the object's callbacks at the World's handlers for its kind.
    void _wireObjectCallbacks(InteractiveObject* object);
    // The hero at the first portal (levels with portals, not bonus levels).
    void _setupHero();
    // Gives the fluid inside each region of the object file its starting velocity.
    void _applyRegions();

    // Handlers the loader points the objects' callbacks at; each takes the
    // sender's record (see the sender's header).
    void _spoutStateChangeCallback(void* data);
    void _starSeedStateChangeCallback(void* data);
    void _bombStateChangeCallback(void* data);
    void _switchStateChangeCallback(void* data);
    void _collectibleCollected(void* data);
    void _icyHotStateChangeCallback(void* data);
    void _waterBalloonCallback(void* data);
    void _algaeHiderCallback(void* data);
    void _fanCallback(void* data);
    void _fanParticleCallback(void* data);
    void _temperatureRayStateChangeCallback(void* data);
    void _puffkinVacuumCallback(void* data);

    // What mCollectibleCallback receives.
    struct CollectibleCollectedParameters {
        std::string collectibleID;
        Ostra::Vector2 position;    // world
        Ostra::Vector2 spriteSize;  // world
        Ostra::Color color;
    };

    // Limits on what one object file may ask for; entries beyond them are logged and skipped.
    static constexpr size_t kMaxLevelObjects = 2000;
    static constexpr size_t kMaxLevelRegions = 256;
    // Positions from a level file are kept within this many units of the origin.
    static constexpr float kMaxLevelCoordinate = 100000.0f;

    // The goal rules and the view they read this World through; made with the
    // World (mGameState points at the rules) and released after everything else.
    struct GoalRulesHolder {
        explicit GoalRulesHolder(World* world);
        ~GoalRulesHolder();
        GoalRulesHolder(GoalRulesHolder const&) = delete;
        GoalRulesHolder& operator=(GoalRulesHolder const&) = delete;
        World* world;
        GameState::LevelView* view;  // owned
        GameState* rules;            // owned; mGameState
    };
    GoalRulesHolder mGoalRules{this};  // after mGameState: it sets it
    bool mLoadDoneReported = false;    // the done callback ran for this level
    std::string mLoadFailure;          // see loadFailed(); the first reason is kept
    // Records why the level cannot be played (the first reason stays) and logs it.
    void _failLoad(std::string const& why);
    int mPortalDoorNumber = 0;         // running number of the portal doors' names
    bool mObjectFileWired = false;     // the object file's links are resolved; later portals name their doors at once
    std::set<Portal*> mPortalsWithDoorsTaken;
    // Door links ("PORTAL_DOOR_n" names) whose door was not made yet: door name, generator.
    std::vector<std::pair<std::string, InteractiveObject*>> mPendingDoorLinks;

private:
    void _initLookupTables();

    // Touch replay.
    void _replayTouchDown(TouchEvent const& event);
    void _replayTouchMoved(TouchEvent const& event);
    void _replayTouchUp(TouchEvent const& event);
    void _applyDigFingerRule(int finger, std::vector<TC::MaterialType> const& dug, bool moved);

    // The step's cosmetic passes and loop sounds.
    void _updateAlgaeAndCoal(float dt);
    void _updateIcicles();
    void _updateBurstBombsAndSwitches(float dt);
    void _updateLoopSounds(float dt);

    // An effect particle in `set` (may be null): false when none was added.
    static bool _addEffect(Ostra::ParticleSet* set, float mass, Ostra::Vector2 const& position,
                           Ostra::Vector2 const& previous, float angle, Ostra::Vector2 const& size, float lifetime,
                           float spin, int image, int* indexOut = nullptr);
    // Plays a stopped loop, resumes a paused one.
    static void _ensurePlaying(Ostra::SoundEffectInstance* sound);
    // A splash where a particle left the level.
    void _addExitSplash(Ostra::Vector2 const& at);
    // Ice / coal / ooze reactions of a particle that touched the ground.
    void _groundReactions(ParticleDescription const& particle, GridCell const& ownCell, GridCell const& contactCell);
    // Soft-body passes of _resolveObjectCollisions.
    void _softBodyAgainstGrid(InteractiveObject* body, Ostra::ParticleSet* points);

public:
    // rnd[a, b]: a + (rand() mod 10001) x (b - a) / 10000.
    static float _rnd(float a, float b);
    // `value`, negated when the next rand() is even.
    static float _randomSign(float value);

private:
    // Decodes an image file's bytes and builds the level; false, with `why`
    // set to the load failure's reason, when it cannot.
    bool _buildFromImageFile(std::string const& path, char const* bytes, unsigned long length, std::string& why);

    bool mHasGLBuffers;  // some block buffer holds a GL name
};

static_assert(sizeof(World::MaterialInfo) == 28, "a cell record is 28 bytes");
static_assert(sizeof(World::StripNode) == 44, "a strip node is 44 bytes");

}  // namespace Tarrow
