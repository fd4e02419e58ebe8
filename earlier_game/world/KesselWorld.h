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
// Objects of the meta file are kept as entries (mObjectEntries) until the
// object classes exist; what the world would learn from live objects is
// answered neutrally (no spouts, no balloons, no bobbers). Those places are
// marked "Object hook" in the sources.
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
#include <set>
#include <string>
#include <vector>

namespace KesselConstants {

// The level image's palette: the index of a pixel's nearest colour is its MaterialType.
inline constexpr int NumColorsInLevelEditorPalette = 13;
extern Ostra::Color const LevelEditorPalette[NumColorsInLevelEditorPalette];

}  // namespace KesselConstants

namespace Kessel {

class InteractiveObject;
class StarSeed;
class Spout;
class Switch;
class Bomb;
class IcyHot;
class AlgaeHider;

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
    };

    struct VBOData {
        GLuint vbo = 0;
        GLuint vao = 0;
        int count = 0;
    };

    struct EdgeStripCell {
        GridCell cell;
        int edgeValue = 0;
    };

    struct EdgeWalkInfo {
        int forward = 0;
        int backward = 0;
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

    // Reads the level image and builds the grid from it.
    void createGridFromFile(std::string const& levelFile);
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
    void _levelDoneLoadingCheck();
    void loadLevelDone();

    // Makes or replaces the dot of a cell (no change to its material).
    void _addAlgaeDot(GridCell cell);
    void _addCoalDot(GridCell cell);
    // Empties the cells within `radius` of `centre` that hold one of `materials` (fluid reactions' blasts).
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

private:
    void _initLookupTables();
    void _requestSounds();
    void _releaseLevel();
    void _setupFluidCollisions();
    void _applyRegions();
    bool _buildFromImageBytes(char const* bytes, unsigned long length);
    void _readMetaObject(void* node, Ostra::Vector2 const& scale);
    bool _insideGrid(GridCell const& cell) const;

    LevelView mLevelView;
    bool mLoadDoneReported;
};

}  // namespace Kessel
