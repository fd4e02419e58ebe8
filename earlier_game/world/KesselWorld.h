// Kessel::World — one level of the earlier game while it is played: the
// material grid read from the level image, the level's five fluids and their
// reactions, the level's meta file (room, regions, level properties and the
// object entries), effect particle sets, looping sounds and the goal state.
//
// Life cycle: construct (lookup tables, sound instances, goal state), set the
// play screen's inputs, call loadLevel once. Loading runs as a chain of file
// reads: level image -> grid callback (grid, fluids, materials, dots, room)
// -> meta file -> part two (particle sets, textures, curves) -> completion
// check -> the caller's callback. With the engine's synchronous file sources
// the whole chain runs inside loadLevel. The completion callback runs exactly
// once per load, also when the level image or meta file cannot be read; then
// mLevelImageMissing or mMetaFileMissing tells the caller what was missing.
// A second loadLevel on the same world releases the previous level first.
//
// Level images are decoded from their file bytes (no GL needed), so a world
// can be loaded and stepped without a graphics context.
//
// Objects of the meta file are read into entries (mObjectEntries), and the
// kept entries become live objects (mObjects, KesselWorldObjects.cpp). The
// level load completes once every object has answered; an object whose file
// or sprites failed (or did not answer within kObjectLoadTimeout, counted by
// updateObjectLoads) sets mObjectLoadFailed, and the caller leaves the level.
// What the world does not yet learn from live objects is answered neutrally;
// those places are marked "Object hook" in the sources.
//
// Ownership: the world owns its grids, fluids, reactions, goal state,
// particle sets and strip scratch. Failure: nothing is thrown; bad input is
// logged and skipped. Main thread only.
#pragma once

#include "earlier_game/world/KesselConstants.h"
#include "earlier_game/world/KesselFluidDescription.h"
#include "earlier_game/world/KesselFluidReactions.h"
#include "earlier_game/world/KesselFluids.h"
#include "earlier_game/world/KesselGameState.h"
#include "earlier_game/world/KesselRandom.h"

#include "Ostra/Animation/Lifeline.h"
#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/RingBuffer.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/Particles/ParticleSet.h"
#include "Ostra/Graphics/Particles/RibbonParticleSet.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Math/AABB.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/Curve.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/Sound/SoundEffectInstance.h"
#include "Ostra/Utilities/PropertyList.h"

#include <GLES/gl.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace KesselConstants {

// The level image's palette: the index of a pixel's nearest colour is its MaterialType.
inline constexpr int NumColorsInLevelEditorPalette = 13;
extern Ostra::Color const LevelEditorPalette[NumColorsInLevelEditorPalette];

}  // namespace KesselConstants

namespace Ostra {
class Animation;
class SkeletonActor;
}

namespace Kessel {

class InteractiveObject;
class StarSeed;
class Spout;
class Switch;
class Bomb;
class IcyHot;
class AlgaeHider;
class Floater;
struct RoomCharacterKind;

// Orders grid cells row by row from the top, then by column.
struct GridCellOrder {
    bool operator()(GridCell const& a, GridCell const& b) const { return a.y != b.y ? a.y < b.y : a.x < b.x; }
};

class World {
public:
    // Largest level image side accepted, in pixels; larger images are refused.
    static constexpr int kMaxLevelImageSide = 2048;
    // Meta files are outside input: at most this many object entries and regions are kept.
    static constexpr size_t kMaxObjectEntries = 2048;
    static constexpr size_t kMaxTeleportWaypoints = 256;
    static constexpr size_t kMaxRegions = 256;
    // Node names keep this many characters.
    static constexpr size_t kMaxNodeNameLength = 47;
    static constexpr int kEffectParticleCount = 500;
    static constexpr int kTopParticleCount = 100;
    static constexpr int kRefractionParticleCount = 15;
    static constexpr int kRibbonCount = 100;

    enum CollisionStatus : uint8_t {
        CS_EMPTY = 0,
        CS_EDGE = 1,
        CS_SOLID = 2,
    };

    // Object kinds of the meta file's "Type".
    enum ObjectKind : int {
        OK_PLAIN = 0,
        OK_SPOUT = 1,
        OK_STAR = 2,
        OK_BOMB = 3,
        OK_SWITCH = 4,
        OK_COLLECTIBLE = 5,
        OK_FLUID_CONVERTER = 6,
        OK_ICY_HOT = 7,
        OK_DIRTY_WALL = 8,
        OK_FLOATER = 9,
        OK_WATER_BALLOON = 10,
        OK_ALGAE_HIDER = 11,
        OK_FAN = 12,
        OK_Y_SWITCH = 13,
    };

    // One record per grid cell.
    struct MaterialInfo {
        Ostra::Vector2 segmentStart;    // first end of the cell's collision segment
        Ostra::Vector2 segmentEnd;      // second end
        int32_t closestEdgeCell;        // adjacent edge cell of a solid interior cell, -1 none
        uint8_t material;               // MaterialType 0..7
        uint8_t reactionCounter;        // algae feeding and lava heat
        uint8_t collisionStatus;        // CollisionStatus
        uint8_t collisionLayer;         // KesselConstants collision layer of the segment
        uint8_t smoothEdge;             // 4-bit edge values
        uint8_t outlineEdge;
        uint8_t collisionEdge;
    };

    struct AlgaeDot {
        Ostra::Vector2 position;
        int sprite = 0;
        float baseAngle = 0.0f;
        float angle = 0.0f;
        Ostra::Vector2 baseSize;
        Ostra::Vector2 size;
        float growTimer = 0.0f;
        float swaySpeed = 0.0f;
    };

    struct CoalDot {
        Ostra::Vector2 position;
        int sprite = 0;
        float angle = 0.0f;
        Ostra::Vector2 size;
        Ostra::Color color;
        float glowTimer = 0.0f;
        bool glowRising = true;
        bool hasGlow = false;
    };

    // A meta-file rectangle of cells whose fluid starts moving.
    struct RegionInfo {
        GridCell topLeft;
        GridCell bottomRight;
        Ostra::PropertyList properties;  // "FluidType", "InitialVelocity"
    };

    // One "Object" element of the meta file, kept until its object is made.
    struct ObjectEntry {
        std::string name;                // attribute "name", or the decimal count of kept entries
        int kind = OK_PLAIN;             // ObjectKind from "Type"
        std::string file;                // "Filename" after the requirement swaps
        Ostra::Vector2 position;         // last location child
        float angle = 0.0f;              // radians
        Ostra::Vector2 scale;            // the grid's absolute cell size
        int layoutFlags = 3;             // "PlatinumType": 2 platinum, 1 normal, 3 both
        Ostra::PropertyList properties;  // every "Properties" child merged
        int starType = 0;                // bobbers: "StarType" (StarSeed::StarType)
        int teleportID = 0;              // teleporting bobbers: "TeleportID"
        // Teleporting bobbers: the places later entries of the same id add, in document order.
        struct Waypoint {
            Ostra::Vector2 position;
            float waitTime = 4.0f;
            float moveTime = 0.0f;
            int moveEase = 2;
            bool burst = true;
            bool cutsRock = false;
        };
        std::vector<Waypoint> waypoints;
    };

    // One GPU mesh of a render block (terrain).
    struct VBOData {
        GLuint vertexArray = 0;   // unused: buffers are bound directly
        GLuint vertexBuffer = 0;  // 0 without a GL context: `verts` is then the only copy
        int vertexCount = 0;      // vertices of the last upload
        int capacity = 0;         // vertices the GL buffer holds; grows with the mesh
        std::vector<Ostra::PositionTextureColorVert> verts;  // what the buffer received
    };

    // One cell of a terrain border strip being walked (terrain).
    struct EdgeStripCell {
        GridCell cell;
        GridCell collisionCell;  // starts as `cell`; a long stair step moves it to the open neighbour
        int edgeValue = 0;
        int stepMode = 2;        // 2 plain, 1 stair step, 0 corner with an explicit end point
        bool hasStartPoint = false;
        bool hasEndPoint = false;
        Ostra::Vector2 startPoint;
        Ostra::Vector2 endPoint;
        EdgeStripCell() = default;
        EdgeStripCell(GridCell c, int e) : cell(c), collisionCell(c), edgeValue(e) {}
    };

    // How the strip walker leaves a cell of one edge value (terrain).
    struct EdgeWalkInfo {
        int forwardDir = 1;
        int backwardDir = 1;
        int forwardTurn = 0;
        int backwardTurn = 0;
        Ostra::Vector2 startCorner;  // where the border enters the cell, in half cells from its centre
        Ostra::Vector2 endCorner;    // where it leaves
        int forwardPartner = 0;      // edge value continuing a staircase ahead, -1 none
        int backwardPartner = 0;     // behind
        int forwardSideDir = 1;
        int backwardSideDir = 1;
    };

    // The goal state's view of this world.
    class LevelView : public GameState::LevelView {
    public:
        explicit LevelView(World& world) : mWorld(world) {}
        Fluids* worldFluids() override;
        bool fluidHasLiveParticles(int fluid) override;
        bool hasOrCanProduce(int fluid) override;
        bool hasIcyHots() override;
        bool hasCoal() override;
        bool fluidConvertible(int fluid) override;
        bool fluidFromSource(int fluid) override;
        bool anySpoutHasQueuedFluid() override;
        int cutCount() override;
        bool algaeBurned() override;
        bool alternateLayout() override;
        GameState::BobberInfo bobberInfo(StarSeed* bobber) override;
        std::string spoutName(Spout* spout) override;
        std::string switchName(Switch* sw) override;
        std::string balloonName(WaterBalloon* balloon) override;

    private:
        World& mWorld;
    };

    // An empty world: lookup tables, sound instances and goal state; no level.
    World(float cellSize, int maxGridWidth);
    // Releases the level, the fluids, the goal state and the scratch arrays.
    ~World();
    World(World const&) = delete;
    World& operator=(World const&) = delete;

    // The meta file is `levelFile` with the extension ".xml".
    void loadLevel(std::string const& levelFile, Ostra::SharedPtr<Ostra::Callback> onLoaded);
    // Starts loading; `onLoaded` is invoked once with a null pointer when the level is complete.
    void loadLevel(std::string const& levelFile, std::string const& metaFile, Ostra::SharedPtr<Ostra::Callback> onLoaded);
    // Stores the extra requirement text and sets the two bobber-kind flags it names.
    void setLevelRequirements(std::string& requirements);
    // Gravity of the fluids; bobbers and objects follow in tilt levels.
    void setAccelerometer(Ostra::Vector2 const& tilt);
    // True when the fluid (0..4, or -1 for any) is in the level or can still appear.
    bool hasOrCanProduce(int fluidType);

    // The maximum grid width the play screen uses for a screen of that size:
    // width / (height / 120) rounded, clamped to 80..90 (80 for a bad size).
    static int maxGridWidthForScreen(float screenWidth, float screenHeight);
    // The palette index (material code) nearest to `colour`; 0 outside the palette.
    static int paletteIndexForColor(Ostra::Color const& colour);

    // --- Loading steps --------------------------------------------------------------

    // Requests the level image; its answer builds the grid and requests the meta file.
    void createGridFromFile(std::string const& levelFile);
    // The file manager's answer to createGridFromFile (data: ReadFileCallbackParameters*).
    void _levelImageFileLoaded(void* data);
    // Texture-data form of the grid callback (data: Ostra::TextureDataCallbackParameters*).
    void createGridFromFileDataCallback(void* data);
    // Builds grid, fluids, materials, dots and room from rows of pixels (row 0
    // the top; `stride` pixels per row). False, with nothing changed, for a size
    // or pixel count that does not fit.
    bool buildLevelFromPixels(int width, int height, int stride, std::vector<Ostra::Color> const& pixels);
    // Requests the meta file; its answer continues the load.
    void loadLevelMetaFile();
    void loadLevelMetaFileCallback(void* data);
    // Reads meta-file bytes into the level (entries, room, regions, properties,
    // goal state). Null or unreadable bytes give an empty level.
    void readLevelMeta(char const* bytes, unsigned long length);
    // Particle sets, textures and curves, then the completion check.
    void loadLevelPart2();
    // Completes the load once part two has run and no object load is
    // outstanding: first what needs every object loaded (parents, the room's
    // character, the goal state, the room textures), then, when that started
    // no further load, loadLevelDone and the caller's callback.
    void _levelDoneLoadingCheck();
    void _objectsLoaded();
    void loadLevelDone();

    // Makes or replaces the dot of a cell (no change to its material).
    void _addAlgaeDot(GridCell cell);
    void _addCoalDot(GridCell cell);
    // Gives the cells of the object's box whose centre lies in its shapes
    // `material` (reaction counter 0, no dot); with `overwrite` unset only
    // empty cells. The terrain is rebuilt when the level completes.
    void _fillMaterialGridUsingObjectShape(InteractiveObject* object, KesselConstants::MaterialType material,
                                           bool overwrite);
    // Empties the cells within `radius` of `centre` that hold one of `materials`
    // (no effects, sounds or collectible check: a blast cuts with _clearMaterialInCapsule).
    void _clearTerrainInCircle(Ostra::Vector2 const& centre, float radius, std::vector<int> const& materials);
    // Marks the render block of a cell for a mesh rebuild.
    void _flagCellForRedraw(GridCell cell);
    // Hands the reactions the world's current inputs (water turning into mud,
    // bomb callback, effect particles) and takes what they gathered (water
    // lost, mix sound fades) into the world's members. Run before and after fluid steps.
    void _exchangeWithReactions();

    // Sound arrivals, filed by group number.
    void _gotOtherSE(void* data);
    void _gotAlgaeSE(void* data);
    void _gotMixSE(void* data);
    void _gotSpoutSE(void* data);
    void _gotFanSE(void* data);

    // --- Level -------------------------------------------------------------------------

    Grid* mGrid;
    float mCellSize;
    int mMaxGridWidth;
    IndexGrid<MaterialInfo>* mMaterialGrid;
    Grid* mBlockGrid;
    IndexGrid<int>* mBlockRedrawFlags;
    bool mDynamicRockBuffers;
    EdgeStripCell* mStripCells;
    Ostra::Vector2* mStripPoints;
    int mStripCellCapacity;
    std::set<int> mSmoothCornerMasks;
    std::vector<int> mNeighborBits;
    EdgeWalkInfo mEdgeWalkInfo[16];
    // Scratch vertices of the terrain mesher. The engine has one vertex type
    // with position, texture and colour; it holds both kinds of vertex here.
    std::vector<Ostra::PositionTextureColorVert> mFillVerts;  // MATERIAL_FILL_MAX_VERTS
    std::vector<Ostra::PositionTextureColorVert> mEdgeVerts;  // MATERIAL_EDGE_MAX_VERTS
    IndexGrid<std::map<int, VBOData>>* mFillVBOs;
    IndexGrid<std::map<int, VBOData>>* mEdgeVBOs;
    std::map<GridCell, AlgaeDot, GridCellOrder> mAlgaeDots;
    std::map<GridCell, CoalDot, GridCellOrder> mCoalDots;
    Ostra::SharedPtr<Ostra::Curve> mAlgaeGrowCurve;
    Ostra::SharedPtr<Ostra::Curve> mRockingCurve;
    IndexGrid<int>* mVisitedCells;
    Fluids* mFluids;
    FluidReactions mReactions;  // registered with mFluids whenever they are made
    Ostra::AABB mBounds;
    std::vector<Ostra::SharedPtr<Ostra::Texture>> mTerrainTextures;
    std::vector<Ostra::SharedPtr<Ostra::Texture>> mAlgaeTextures;
    std::vector<Ostra::SharedPtr<Ostra::Texture>> mCoalTextures;
    Ostra::SharedPtr<Ostra::Texture> mLevelTileTexture;
    // Object hook: no object is created yet, so this stays empty.
    std::vector<InteractiveObject*> mObjects;
    std::vector<ObjectEntry> mObjectEntries;  // the meta file's objects, kept by the layout filter
    bool mWaterLost;
    bool mFluidConvertible[KesselConstants::NUM_FLUID_TYPES];
    bool mFluidFromSource[KesselConstants::NUM_FLUID_TYPES];
    bool mFluidFromSpout[KesselConstants::NUM_FLUID_TYPES];
    int mDigFinger;
    bool mConfidenceReported;
    int mCutCount;
    bool mCutting;
    bool mAlgaeBurned;
    Ostra::Vector2 mTexCoordScale;
    int mSmoothRunLimit[8];
    float mOutlineThickness[5];
    Ostra::Color mOutlineColor[5];
    int mCellsPerFrozenParticle;
    Ostra::ParticleSet* mEffectParticles;
    std::vector<Ostra::SharedPtr<Ostra::Texture>> mEffectTextures;
    Ostra::ParticleSet* mTopParticles;
    Ostra::ParticleSet* mRefractionParticles;
    Ostra::RibbonParticleSet<10>* mRibbons;
    Ostra::RibbonParticleSet<10>* mFanRibbons;
    Ostra::SharedPtr<Ostra::Texture> mFanRibbonTexture;
    float mLastFrameDt;
    Ostra::SharedPtr<Ostra::Texture> mBGTileTexture;
    Ostra::SharedPtr<Ostra::Texture> mBGTileBrightTexture;
    float mBackdropTexScale;
    std::vector<int> mDiggableMaterials;
    std::vector<Ostra::Color> mHeatColors;
    Ostra::Vector2 mMarkerPoint;  // room centre, (-1, -1) when none
    Ostra::SharedPtr<Ostra::Texture> mRoomTexture;
    Ostra::SharedPtr<Ostra::Texture> mRoomOverlayTexture;
    float mStepClock;
    Ostra::Vector2 mRoomSize;
    float mSideExitTimer;
    int mRightExitCount;
    int mLeftExitCount;
    std::string mLevelFile;
    std::string mMetaFile;
    int mPendingLoads;
    Ostra::SharedPtr<Ostra::Callback> mLoadedCallback;
    bool mHasDug;

    // --- Sounds ------------------------------------------------------------------------

    Ostra::SharedPtr<Ostra::SoundEffectInstance> mDigSound;
    Ostra::SharedPtr<Ostra::SoundEffectInstance> mScrapeSound;
    float mScrapeSoundTimer;
    std::vector<float> mAlgaeSoundVolumes;
    std::vector<float> mAlgaeSoundTargets;
    std::vector<Ostra::SharedPtr<Ostra::SoundEffectInstance>> mAlgaeSounds;
    std::vector<float> mMixSoundVolumes;
    std::vector<Ostra::SharedPtr<Ostra::SoundEffectInstance>> mMixSounds;
    std::vector<float> mSpoutSoundVolumes;
    std::vector<Ostra::SharedPtr<Ostra::SoundEffectInstance>> mSpoutSounds;
    Ostra::RingBuffer<int> mPlopHistory;
    int mPlopCount;
    float mPlopCooldown;
    float mPlopLoopTime;
    float mPlopPitch;
    Ostra::SharedPtr<Ostra::SoundEffectInstance> mPlopSound;
    Ostra::SharedPtr<Ostra::SoundEffectInstance> mPlopLoopSound;
    float mHissTimer;
    Ostra::SharedPtr<Ostra::SoundEffectInstance> mHissSound;
    std::vector<int> mFanSoundStates;
    std::vector<float> mFanSoundVolumes;
    std::vector<Ostra::SharedPtr<Ostra::SoundEffectInstance>> mFanSounds;
    float mSpoutToggleTimer;
    Ostra::SharedPtr<Ostra::SoundEffectInstance> mSpoutToggleSound;
    float mBalloonSoundTimer;
    bool mBalloonFillIsLiquid;
    Ostra::SharedPtr<Ostra::SoundEffectInstance> mBalloonSound;
    Ostra::SharedPtr<Ostra::SoundEffectInstance> mBalloonLiquidSound;
    Ostra::SharedPtr<Ostra::SoundEffectInstance> mBalloonSteamSound;
    float mYSwitchSoundTimer;
    Ostra::SharedPtr<Ostra::SoundEffectInstance> mYSwitchSound;
    Ostra::SharedPtr<Ostra::SoundEffectInstance> mSwitchSound;

    // --- Play screen inputs and level properties ------------------------------------------

    bool mCullAboveTop;
    float mTopCullHeight;
    Ostra::SharedPtr<Ostra::Callback> mBombCallback;
    Ostra::SharedPtr<Ostra::Callback> mCollectibleCallback;
    Ostra::Vector2 mCollectBurstPos;
    int mCollectBurstDelay;
    Ostra::PropertyList mLevelProperties;
    bool mTiltEnabled;
    bool mQuorrelLevel;
    float mQuorrelMusicTimer;
    float mElapsedTime;
    std::vector<RegionInfo> mRegions;
    GameState* mGameState;
    // This world's random streams (KesselRandom.h), live while it exists and
    // restarted by each load, so that the same touches replay the same level.
    WorldRandomStreams mRandom;
    std::vector<Spout*> mGoalSpouts;
    std::vector<StarSeed*> mStarSeeds;
    std::string mLevelGoalPreset;
    std::string mLevelRequirements;
    bool mGrumboBobbers;
    bool mMudlinBobbers;
    bool mNoCollectibles;
    std::vector<StarSeed*> mPlatinumBobbers;
    Ostra::Vector2 mBabyBobberFocusPoint;
    bool mAlternateLayout;
    bool mWaterTurnsIntoMud;
    bool mLegacyBalloonAlgaeCollisions;
    float mTimeScale;
    float mStepAccumulator;

    // What the last load could not read (the level still completes, empty where the file was missing).
    bool mLevelImageMissing;
    bool mMetaFileMissing;

    // ---- terrain ----------------------------------------------------------------------
    // The material grid meshed per 32 x 32 block (KesselWorldTerrain.cpp), its
    // border strips and collision segments (KesselWorldStrips.cpp) and the
    // world's frame drawing (KesselWorldDraw.cpp). Without a GL context the
    // meshes are still built and kept in VBOData::verts; only uploads are skipped.

    // Directions and edge-value bits: 1 up (row - 1), 2 right, 4 down (row + 1), 8 left.
    enum Direction : int { DIR_UP = 1, DIR_RIGHT = 2, DIR_DOWN = 4, DIR_LEFT = 8 };
    // Which edge value of a cell a strip pass follows.
    enum EdgeTypeFlag : int { ETF_SMOOTH = 0, ETF_OUTLINE = 1, ETF_COLLISION = 2 };
    // What a strip pass produces (bits).
    enum StripKind : int { SK_TRIANGLES = 1, SK_OUTLINE = 2, SK_COLLISION = 4 };
    // The layer of a cell's collision segment.
    enum CollisionLayer : uint8_t { CL_TERRAIN = 1, CL_ALGAE = 2, CL_NONE = 3 };
    // Draw flags of draw().
    enum DrawFlags : int { DF_TERRAIN = 1, DF_FLUIDS = 2, DF_OBJECTS = 4 };

    // Same-region rules of the strip passes: does a cell of material c belong with pass material m?
    struct ConsiderSameDefault {
        static bool same(int c, int m) { return c == m; }
    };
    struct ConsiderSameRockOutline {
        static bool rock(int v) { return v >= 2 && v <= 4; }
        static bool same(int c, int m) { return rock(c) == rock(m); }
    };
    struct ConsiderSameAll {
        static bool solid(int v) { return (v >= 1 && v <= 4) || v == 7; }
        static bool same(int c, int m) { return solid(c) == solid(m); }
    };
    struct ConsiderSameAlgae {
        static bool same(int c, int m) { return (c == 5) == (m == 5); }
    };

    // Strip scratch size: the largest walk area, a block plus its six-cell
    // strip reach plus the walk's one-cell margin on every side.
    static constexpr int kStripWalkSide = 32 + 6 + 2;
    static constexpr int kStripCellScratch = kStripWalkSide * kStripWalkSide;

    // Allocates the strip scratch once per world (cells and points).
    void _allocateStripScratch();
    // Fills mEdgeWalkInfo, the walker's table per edge value.
    void _initEdgeWalkInfo();
    // Six meshes per block (fill 1, edge 1, fill 2, edge 2, fill 3, fill 4).
    void _initializeMaterialVBOs();
    // Rebuilds the flagged blocks (once per frame).
    void createPolygonsForGrid();
    // Rebuilds every block for the listed materials.
    void createPolygonsForGrid(std::vector<KesselConstants::MaterialType> const& materials);
    // Every block, every terrain material (level loaded, context recreated).
    void rebuildPolygonsForGrid();
    // One block's meshes of one material, built and uploaded.
    void createPolygonsForGrid(std::vector<Ostra::PositionTextureColorVert>& fill,
                               std::vector<Ostra::PositionTextureColorVert>& edge, GridCell block,
                               KesselConstants::MaterialType material);
    void _findLargestQuadFromStartingGridCell(IndexGrid<int>& visited, GridCell const& start, int startIndex,
                                              int material, int& width, int& height, int maxX, int maxY);
    bool _searchRightWithHeight(IndexGrid<int>& visited, GridCell const& start, int startIndex, int material,
                                int height, int& width, int maxX);
    bool _searchDownWithWidth(IndexGrid<int>& visited, GridCell const& start, int startIndex, int material,
                              int width, int& height, int maxY);
    void _createPolyWithGridCells(Ostra::SharedPtr<Ostra::Texture> texture,
                                  std::vector<Ostra::PositionTextureColorVert>& fill, GridCell const& first,
                                  GridCell const& last);

    // Clean-up and edge values over a block's cells (and the next block's first column and row).
    void calculateCollisionForGrid(std::vector<Ostra::PositionTextureColorVert>& fill,
                                   std::vector<Ostra::PositionTextureColorVert>& edge, GridCell block);
    void _calculateCollisionGrid(GridCell from, GridCell to);
    void _getGridEdgeValue(GridCell cell, int cols, int rows, int material, unsigned char& smooth,
                           unsigned char& outline, unsigned char& collision);
    // Bits of the sides whose neighbour is rock exactly when the cell is rock.
    int _getRockSamenessValue(GridCell cell, int cols, int rows);
    // Widens a one-cell tunnel at `cell` walked in `dir`; true while the tunnel is one cell wide.
    bool _expandTunnel(GridCell const& cell, Direction const& dir, int cols, int rows);
    // Empties a cell (and its algae or coal dot) and marks it for redraw.
    void _removeCell(GridCell cell);

    // Border strips of the cells from..to (inclusive) for one pass (see KesselWorldStrips.cpp).
    template <class Rule>
    void _processSmoothingStrips(GridCell from, GridCell to, int material, Rule rule, EdgeTypeFlag type,
                                 std::vector<Ostra::PositionTextureColorVert>& fill,
                                 std::vector<Ostra::PositionTextureColorVert>& edge, int kind, CollisionLayer layer,
                                 int runLimit);
    template <class Rule>
    void _walkStrip(GridCell start, GridCell from, GridCell to, int material, Rule rule, EdgeTypeFlag type,
                    std::vector<Ostra::PositionTextureColorVert>& fill,
                    std::vector<Ostra::PositionTextureColorVert>& edge, int kind, CollisionLayer layer, int runLimit);
    void _addSmoothingTriangle(Ostra::SharedPtr<Ostra::Texture> texture,
                               std::vector<Ostra::PositionTextureColorVert>& fill, Ostra::Vector2 const& origin,
                               Ostra::Vector2 const& a, Ostra::Vector2 const& b, Ostra::Vector2 const& c, unsigned);
    // The terrain and algae collision passes over a block.
    void createCollisionForGrid(std::vector<Ostra::PositionTextureColorVert>& fill,
                                std::vector<Ostra::PositionTextureColorVert>& edge, GridCell block);
    void _considerOutlineForCollision(GridCell cell, Ostra::Vector2 const& a, Ostra::Vector2 const& b,
                                      Ostra::Vector2 const&, CollisionLayer layer);

    // Closest edge cells and grid searches (ring order: upper rows, nearer columns, right first).
    void _calculateClosestEdgeCellsForVisBlock(GridCell block);
    GridCell _getClosestGridCellFromColStatus(GridCell const& from, int radius, CollisionStatus status);
    GridCell _getClosestGridCell(GridCell const& from, int radius, int material);
    GridCell _getClosestGridCellAlongPath(GridCell const& from, GridCell const& to, int material);
    // A 3 x 3 patch of `material` on empty cells around (x, y), bridging one-cell gaps.
    void _plopOntoGrid3x3(KesselConstants::MaterialType material, int x, int y);

    // One frame of the level: flags DF_TERRAIN, DF_FLUIDS, DF_OBJECTS.
    void draw(Ostra::SpriteBatch* batch, Ostra::Vector2 cameraPos, Ostra::Vector2 viewSize, int flags);
    void _drawGrid(Ostra::SpriteBatch* batch, Ostra::Vector2 const& cameraPos, Ostra::Vector2 const& viewSize);
    void _drawGridSprites(Ostra::SpriteBatch* batch);
    // Fluid renderer callbacks (data: Fluids::DrawCallbackParameters*).
    void _drawWaterBG(void* data);
    void _drawFluidRefractionColor(void* data);
    void _drawFluidRefractionAlpha(void* data);
    // Registers the three callbacks with mFluids.
    void _attachFluidDrawCallbacks();

    int mStripPointCapacity = 0;

    // ---- objects ----------------------------------------------------------------------
    // The meta file's objects made, loaded, named and connected
    // (KesselWorldObjects.cpp; the class of each kind: objects/KesselObjectFactory.cpp).
    // Entries dropped by the layout filter are never made, so no load of theirs
    // can be pending; connections naming a missing or dropped object are
    // skipped with a log line, and a connection whose kinds do not fit is refused.

    // The five families of connections an object's properties name.
    enum ConnectionKind : int { CK_SPOUT = 0, CK_OBJECT, CK_CONVERTER, CK_BALLOON, CK_FAN_DRAIN, CK_COUNT };
    struct ObjectConnection {
        std::string target;
        float probability = 1.0f;  // spout connections: share of the fluid
        int port = 0;              // spout connections: y-switch port
    };
    // What the vacuum's occlusion rays hit.
    struct RaycastResults {
        InteractiveObject* object = nullptr;  // null for ground
        int material = 0;
        Ostra::Vector2 point;
        float distance = 0.0f;
    };
    // Seconds a level load waits on object files and sprites before it fails.
    static constexpr float kObjectLoadTimeout = 10.0f;

    // Makes every kept entry's object, starts its load and joins the connections.
    void _createObjects();
    void _wireConnections();
    // Links objects named by "Parent" under their parents.
    void _setupObjectParents();
    // The done callback of every object's init (data: InteractiveObject::LoadedCallbackParameters*).
    void interactiveObjectLoaded(void* data);
    // A loaded object's place in the world's lists: goal spouts, bobbers.
    void _registerLoadedObject(InteractiveObject* object);
    // The level's room was marked (the image's marker cells or a "Room" element); (-1, -1) is none.
    bool hasRoom() const { return mMarkerPoint.X != -1.0f || mMarkerPoint.Y != -1.0f; }
    // The scale every level object gets: the grid's cell size.
    Ostra::Vector2 cellScale() const;
    // A teleporting bobber's entry that is a stop of an earlier one, or the baby bobbers' focus point: true when it makes no object.
    bool _takeTeleportEntry(ObjectEntry& entry);
    // A bobber of the meta file: its stops, the goal's bobber list and the platinum list.
    void _addMetaBobber(StarSeed* bobber, ObjectEntry const& entry);
    // Spout connections, the room's spouts, the goal spouts and the sources' fluids, once every object has loaded.
    void _wireSpoutConnections();
    void _addGoalSpout(Spout* spout, std::string const& preset);
    bool _findConnectionEnds(int kind, std::string const& sourceName, ObjectConnection const& connection,
                             InteractiveObject*& source, InteractiveObject*& target) const;
    Spout* _makeRoomSpout(bool secondCharacter);
    // The loaded object's effects on the ground and the source flags (KesselWorldObjectEffects.cpp).
    void _applyObjectLoadEffects(InteractiveObject* object);
    // The hollow a bobber sits in (every ground for a mega bobber, else dirt);
    // a bobber wanting contaminated water joins mPoisonBobbers.
    void _cutAroundBobber(StarSeed* bobber);
    // A non-drain object's effects: an endless open spout's fluid in
    // mFluidFromSpout, the cut above a flip switch, icicles into mIcyHots, an
    // algae hider's algae.
    void _applyPlainObjectLoadEffects(InteractiveObject* object);
    // Empties (and flags for redraw) every cell whose centre lies in the object's shape `shape`.
    void _emptyCellsInShape(InteractiveObject* object, int shape);
    // Called every frame while a level load is pending: after kObjectLoadTimeout
    // seconds the objects still loading give up, which fails the level load.
    void updateObjectLoads(float dt);
    // The object the name table holds for `name` (the later of two equal names), or null.
    InteractiveObject* findObject(std::string const& name) const;
    // Deletes every object, the last first.
    void _deleteObjects();
    // One drawing pass over the loaded objects, in load order: 0 background,
    // 1 main (blending ONE, ONE_MINUS_SRC_ALPHA), 2 foreground. Starts and
    // flushes its own batch.
    void _drawObjects(Ostra::SpriteBatch* batch, int pass);
    // Nearest hit of segment from-to among the objects whose box meets it (asking
    // `filter` with an InteractiveObject::RaycastFilterParameters*) and the grid
    // cells at least `minDistance` from `from` whose material is not in `passThrough`.
    bool raycast(Ostra::Vector2 const& from, Ostra::Vector2 const& to, float minDistance,
                 Ostra::SharedPtr<Ostra::Callback> filter, std::vector<int> const& passThrough, RaycastResults& out);

    bool mDrawVacuumOutlines = false;  // drawBackground outlines vacuum zones
    bool mObjectLoadFailed = false;    // an object's file or sprite failed: the level load failed
    float mObjectLoadWait = 0.0f;      // seconds the level load has waited on objects
    std::map<std::string, InteractiveObject*> mObjectNames;  // name table of the last meta read
    std::multimap<std::string, ObjectConnection> mConnections[CK_COUNT];  // keyed by source name

    // ---- object events, ambient effects and looped sounds ----------------------------------
    // The objects' reports (KesselWorldEvents.cpp) and the end of the fixed step:
    // algae dot animation, ambient particles with the coal glow, and the looped
    // sound controllers that turn the timers the reports set into playing,
    // paused and faded sounds (KesselWorldAmbient.cpp).

    // A running pulse of a flip switch.
    struct SwitchAnimInfo {
        float timer = 0.0f;
        int pulses = 0;
    };
    // What mCollectibleCallback receives; valid during the call.
    struct CollectibleCollectedParameters {
        int collectibleID;
        bool ghost;                 // found in an earlier game
        Ostra::Vector2 position;    // world position
        Ostra::Vector2 spriteSize;  // world size of its first sprite
        bool grumboMode;            // a food item
    };

    // Report handlers set on the objects (data: the kind's report record).
    void _spoutStateChangeCallback(void* data);     // SpoutStateNotice*
    void _starSeedStateChangeCallback(void* data);  // StarSeedReport*
    void _bombStateChangeCallback(void* data);      // Bomb::BombReport*
    void _switchStateChangeCallback(void* data);    // record starting with the Switch*, then int event
    void _collectibleCollected(void* data);         // Collectible::CollectibleReport*
    void _icyHotStateChangeCallback(void* data);    // IcyHot::IcyHotReport*
    void _dirtyWallStateChangeCallback(void* data); // DirtyWall::DirtReport*
    void _algaeHiderCallback(void* data);           // AlgaeHider::AlgaeReport*
    void _grumboChompAnimationCallback(void* data); // Ostra::AnimationEventCallbackParameters*
    void _waterBalloonCallback(void* data);         // WaterBalloonReport*
    void _fanCallback(void* data);                  // Fan::FanReport*
    void _fanParticleCallback(void* data);          // Fan::FanActivityReport*
    void _ySwitchStateChangeCallback(void* data);   // YSwitchNotice*
    void _ySwitchSwitchedCallback(void* data);      // YSwitch**
    // Offers the hider the free cells inside its shapes (then the nearest free
    // cells round its middle) until it is full; each taken cell becomes algae.
    void _addAlgaeHiderAlgaeDots(AlgaeHider* hider);
    // One more rubber bobber lost: the save database counts it, and the
    // fiftieth reports the achievement.
    void _countRubberBobberDeath();
    // One puff of a spout mouth (texture 30), also used by the y-switch and balloon reports.
    void _spawnSpoutPuff(Ostra::Vector2 const& position);
    // The algae dot animation, the ambient spawners with the coal glow, and the
    // looped sounds: the last three parts of the fixed step, in this order.
    void updateAlgaeDots(float dt);
    void updateAmbientEffects(float dt);
    void updateLoopedSounds(float dt);
    // Stops every world sound and every object's sounds (another screen covers the level).
    void stopSounds();
    // Sets the report handlers of a loaded object (its lists and algae are
    // _applyObjectLoadEffects's).
    void _wireObjectReports(InteractiveObject* object);
    // Removes an object from the lists of the report handlers (bombs, switches,
    // pulses, icy-hots, special bobbers, the food); call before deleting it.
    void _forgetObject(InteractiveObject* object);
    // The food object's file name for the second character's room, from the
    // save database's unlocked food rows (the first level: the drumstick).
    // With no row (or no table) the default food, logged.
    std::string _chooseGrumboFoodName();
    static constexpr char const* kDefaultGrumboFood = "food_drumstick";

    std::vector<Bomb*> mBombs;                      // lit bombs (smoke)
    std::vector<Switch*> mSwitches;                 // active switches (sparkles, the switch loop)
    std::map<Switch*, SwitchAnimInfo> mSwitchAnims; // running flip-switch pulses
    std::vector<StarSeed*> mPoisonBobbers;          // bobbers wanting contaminated water (bubbles)
    std::vector<IcyHot*> mIcyHots;                  // frost and glow particles
    Ostra::SkeletonActor* mCharacter = nullptr;     // the room's character; not owned
    AlgaeHider* mGrumboFood = nullptr;              // the second character's food (also in mObjects)
    int mRubberBobberAchievementReports = 0;        // times the bobber-death achievement was reported

    // ---- the room's character: KesselCharacter.cpp --------------------------------------------

    // The last step of the meta read: on a level whose goal belongs to the
    // second character and that has a room, its food (an algae hider in the
    // room, entered as "GRUMBO_FOOD") and the character itself (skeleton actor
    // 1 of Ostra::CharacterManager, created and loaded on first use, placed in
    // the room). Every other level with a room gets the hero (_createHero);
    // levels without a room and bonus levels have no character.
    void _createRoomCharacter();
    // The hero (actor 0) in the room: scene "FirstLevel" on the first level of
    // the first pack, "GeneralLevel" elsewhere.
    void _createHero();
    // Makes (or takes) the kind's actor, places it and starts its idle.
    void _placeRoomCharacter(RoomCharacterKind const& kind, Ostra::Vector2 const& position, char const* scene,
                             Ostra::Vector2 const& scale);
    // Once the character's skeleton and description have arrived (at once when
    // the files are read synchronously): hooks the bite of its "win_eat"
    // animation to _grumboChompAnimationCallback and starts an idle animation.
    // Called by postUpdate until it has happened.
    void _finishRoomCharacter();
    // Unhooks the bite (the actor outlives the level) and forgets the character.
    void _releaseRoomCharacter();
    // Whether mCharacter is still the manager's actor: a screen may unload it under the level.
    bool _roomCharacterRegistered() const;
    Ostra::Animation* mChompAnimation = nullptr;  // the character's "win_eat" while its bite reports here
    bool mCharacterReady = false;                 // _finishRoomCharacter has run for this level
    int mCharacterId = -1;                        // mCharacter's id in Ostra::CharacterManager

    // ---- fixed step, touches and digging, raycast and effects ------------------------------
    // KesselWorldStep.cpp, KesselWorldTouches.cpp, KesselWorldRaycast.cpp.

    // One queued touch (world coordinates); kind 0 down, 1 moved, 2 up.
    struct TouchEvent {
        int kind = 0;
        int finger = 0;
        Ostra::Vector2 position;
        Ostra::Vector2 previous;  // equal to position for down and up
    };
    // Who holds a finger: kind 0 the ground (digs), 1 an object.
    struct TouchOwner {
        int kind = 0;
        InteractiveObject* object = nullptr;
        int reserved[2] = {0, 0};
    };

    // Once per drawn frame before the steps: fluid trails, redraw flags cleared, touches replayed.
    void preUpdate(float frameDt);
    // One fixed physics step of dt seconds.
    void update(float dt);
    // Once per drawn frame after the steps: character, ribbons, terrain meshes.
    void postUpdate(float frameDt);
    // The play screen calls it when a level is won.
    void checkOneTimeAchievements();

    // Touches only queue; preUpdate replays them.
    void handleTouchDown(int finger, Ostra::Vector2 const& pos);
    void handleTouchMoved(int finger, Ostra::Vector2 const& pos, Ostra::Vector2 const& prev);
    void handleTouchUp(int finger, Ostra::Vector2 const& pos);
    void _replayTouchEvents();
    // 1 with the object that owns a touch at pos, or 0 (the ground).
    int _getTouchOwnerForPos(Ostra::Vector2 const& pos, void*& owner);
    // Any cell of the square of cells around pos covering `radius` holds the material.
    bool _isMaterialInCircle(Ostra::Vector2 const& pos, float radius, int material);
    // The finger's capsule: TOUCH_RADIUS, the diggable materials, effects and sounds.
    std::vector<KesselConstants::MaterialType> _clearMaterialInCapsule(Ostra::Vector2 const& a, Ostra::Vector2 const& b);
    // Clears the listed materials within `radius` of segment a-b; the cleared
    // materials once each, in the order met. The first flag is not consulted.
    std::vector<KesselConstants::MaterialType> _clearMaterialInCapsule(Ostra::Vector2 const& a, Ostra::Vector2 const& b,
                                                                       float radius, std::vector<int> materials,
                                                                       bool ignoredFlag, bool effects, bool sounds);
    // The same with both ends moved to their nearest grid corners when snapToGrid is set.
    std::vector<KesselConstants::MaterialType> _clearMaterialInCapsule(Ostra::Vector2 const& a, Ostra::Vector2 const& b,
                                                                       float radius, std::vector<int> materials,
                                                                       bool ignoredFlag, bool effects, bool sounds,
                                                                       bool snapToGrid);
    // Measures how much of a collectible is uncovered and tells it.
    void _collectibleIsRevealedCheck(InteractiveObject* collectible);

    // The material code of the cell under pos (clamped to the grid); 0 without a level.
    int getMaterialForPosition(Ostra::Vector2 const& pos);
    // Bobbers, icy-hots and balloons closer than killRadius die, bombs closer than bombRadius explode.
    void _doKillRadius(Ostra::Vector2 pos, float killRadius, float bombRadius, InteractiveObject* except);
    // Pushes every fluid particle within radius away from pos with `power`.
    void _applyBombForce(Ostra::Vector2 const& pos, float radius, float power);
    void makeQuorrelPoof(Ostra::Vector2 const& pos, float scale);
    void makeQuorrelBabySplash(Ostra::Vector2 const& pos);
    // Where the first bobber of mStarSeeds stands (the one the play screen's
    // introduction zooms onto); (0, 0) when the level has no bobbers.
    Ostra::Vector2 getPlatinumBobberPosition() const;
    // A converter's sparkle at `position` coloured by its target fluid
    // (FluidType, -1 for a converter without a target list).
    void _spawnConverterParticle(Ostra::Vector2 const& position, int targetFluid);

    void _resolveParticleCollisions();
    void _resolveObjectCollisions();
    void _freezeFluids();
    // Removes dead objects (the last collected first) and every reference the world keeps to them.
    void _removeDeadObjects();

    // Effect particles of the step, the digging and the blasts: a uniform value
    // from the effects' stream (effectRand), a spin of +-(base + r % spread)
    // degrees with a random sign, and one particle added to `set` (none when the set is absent or full;
    // the slot or -1). `gravity` keeps the set's gravity flag.
    static float _randomBetween(float low, float high);
    static float _randomSpin(int base, int spread);
    int _spawnEffect(Ostra::ParticleSet* set, float mass, Ostra::Vector2 const& pos, Ostra::Vector2 const& previous,
                     float angle, float size, float lifetime, float spin, int texture, bool gravity);

    std::vector<TouchEvent> mTouchEvents;
    std::vector<float> mRibbonTurnRates;  // per ribbon slot: the turn rate once past its half-life
    std::map<int, TouchOwner> mTouchOwners;

    // ---- floaters -----------------------------------------------------------------------
    // Floaters' and balloons' point masses against the terrain cells, against
    // the other objects and against each other (KesselWorldFloaters.cpp).

    // Run by the object-collision pass after the spouts' picks: every floater
    // in list order against the terrain (one off the level's sides dies; a
    // balloon touching coal pops, reason 7), then the floater pairs.
    void updateFloaterCollisions();
    // The floater's points against the object's shapes and the object's
    // vertices against the floater's outline; pops a balloon on an object that
    // pops balloons (reason 8), arms bombs, presses momentary switches.
    void _handleFloaterVsObjectCollision(Floater* floater, InteractiveObject* object);
    // The points of `a` against the outline of `b`.
    void _handleFloaterVsFloaterCollision(Floater* a, Floater* b);
    // One soft-body point against the terrain; true when it was pushed out.
    bool _collideFloaterPointWithTerrain(Floater* floater, Ostra::Particle& point, bool& touchesCoal);
    void recreateGraphicsContext();

private:
    void _initLookupTables();
    void _requestSounds();
    void _releaseLevel();
    void _setupFluidCollisions();
    void _applyRegions();
    bool _buildFromImageBytes(char const* bytes, unsigned long length);
    void _readMetaObject(void* node, Ostra::Vector2 const& scale);
    bool _insideGrid(GridCell const& cell) const;

    void _algaeGrowCurveLoaded(void* data);
    void _rockingCurveLoaded(void* data);

    LevelView mLevelView;
    bool mLoadDoneReported;
    bool mPartTwoDone = false;    // part two of this load has run
    bool mObjectsSettled = false; // _objectsLoaded has run for this load
    // The answers of this load's reads (level image, meta file, curves) come
    // through it; a new load or the world's end replaces it, so a late answer
    // of an earlier load, or one to a deleted world, is dropped.
    std::unique_ptr<Ostra::Lifeline<World>> mLoadLifeline;
    // The answers of the sounds asked for when the world is made come through
    // it: they serve every load, so only the world's end drops them.
    std::unique_ptr<Ostra::Lifeline<World>> mSoundLifeline;
};

}  // namespace Kessel
