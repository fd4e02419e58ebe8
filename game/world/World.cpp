#include "game/world/World.h"

#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Logger.h"

#include <GLES/gl.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace Tarrow {

namespace {

constexpr float kDegreesToRadians = 3.14159265f / 180.0f;

// Without a current context the GL dispatch answers every call with nothing:
// glGetString gives null. Only then may the World create or fill buffers.
bool glContextIsCurrent()
{
    return glGetString(GL_VERSION) != nullptr;
}

// Pictures per kind of grid dot (algae tufts, coal lumps).
constexpr int kDotVariants = 5;

char const* const kOutlineTexturePaths[3] = {
    "/Tarrow/Textures/material_outline_dirt.png",
    "/Tarrow/Textures/material_outline_rock.png",
    "/Tarrow/Textures/material_outline_ice.png",
};

}  // namespace

World::World(float cellSize, int viewWidthCells)
    : mCellSize(cellSize),
      mViewWidthCells(viewWidthCells),
      mGrid(nullptr),
      mMaterialGrid(nullptr),
      mScratchGrid(nullptr),
      mVisBlockGrid(nullptr),
      mVisBlockRedraw(nullptr),
      mFillVBOs(nullptr),
      mEdgeVBOs(nullptr),
      mStripNodes(nullptr),
      mStripPoints(nullptr),
      mStripPointCount(0),
      mNeighborWeights(),
      mEdgeLookup(),
      mShadowAngle(),
      mOutlineWidth(),
      mSmoothSpan(),
      mBackdropScale(0.0f),
      mRockRTTDirty(true),
      mSparkleTimer(0.0f),
      mFluids(nullptr),
      mGoalBalloon(nullptr),
      mPuffkinVacuum(nullptr),
      mGameState(nullptr),
      mHeroActor(nullptr),
      mConverterFluids(nullptr),
      mTouchSpoutFluids(nullptr),
      mEndlessSpoutFluids(nullptr),
      mPendingLoads(0),
      mBonusLevel(false),
      mHideCollectibles(false),
      mEditorMode(false),
      mDigFinger(-1),
      mEfficientCutReports(0),
      mReplayingTouches(nullptr),
      mEffectParticles(nullptr),
      mGlowParticles(nullptr),
      mWindRibbons{nullptr, nullptr},
      mLastFrameTime(0.0f),
      mLevelTime(0.0f),
      mSpillClock(0.0f),
      mCollectBurstCountdown(-1),
      mRemoveSteamAtTop(false),
      mSteamCeiling(0.0f),
      mHeroDrawLayer(0),
      mVacuumSpoutTimer(0.0f),
      mKinds(createDefaultObjectKinds()),
      mHasGLBuffers(false)
{
    _initLookupTables();

    mFillVerts.reserve(TC::MATERIAL_FILL_MAX_VERTS);
    mEdgeVerts.reserve(TC::MATERIAL_EDGE_MAX_VERTS);

    // Loop sounds arrive through callbacks, in any order and perhaps never (a
    // group the sound list lacks sends nothing). Each group owns a fixed slot,
    // kept silent until its answer comes, so the slot of one loop never
    // depends on which other groups answered.
    mSpoutLoopSounds.assign(kSpoutLoopGroups.size(), Ostra::SharedPtr<Ostra::SoundEffectInstance>());
    mSpoutLoopTimers.assign(kSpoutLoopGroups.size(), 0.0f);
    mFanLoopSounds.assign(kFanLoopGroups.size(), Ostra::SharedPtr<Ostra::SoundEffectInstance>());
    mFanLoopFades.assign(kFanLoopGroups.size(), -1.0f);
    mFanLoopCounts.assign(kFanLoopGroups.size(), 0);
    mLaserLoopSounds.assign(kLaserLoopGroups.size(), Ostra::SharedPtr<Ostra::SoundEffectInstance>());
    mLaserLoopCounts.assign(kLaserLoopGroups.size(), 0);
    Ostra::SoundManager* sounds = Ostra::SoundManager::getInstancePtr();
    Ostra::PropertyList none;
    sounds->newSoundFromGroup(kDigLoopGroup, Ostra::makeCallback(this, &World::_gotOtherSE), none);
    for (int group : kSpoutLoopGroups) {
        sounds->newSoundFromGroup(group, Ostra::makeCallback(this, &World::_gotSpoutSE), none);
    }
    sounds->newSoundFromGroup(kSwitchHumLoopGroup, Ostra::makeCallback(this, &World::_gotOtherSE), none);
    for (int group : kFanLoopGroups) {
        sounds->newSoundFromGroup(group, Ostra::makeCallback(this, &World::_gotFanSE), none);
    }
    sounds->newSoundFromGroup(kVacuumLoopGroup, Ostra::makeCallback(this, &World::_gotOtherSE), none);
    for (int group : kLaserLoopGroups) {
        sounds->newSoundFromGroup(group, Ostra::makeCallback(this, &World::_gotLaserSE), none);
    }

    mConverterFluids = new bool[TC::NUM_FLUID_TYPES]();
    mTouchSpoutFluids = new bool[TC::NUM_FLUID_TYPES]();
    mEndlessSpoutFluids = new bool[TC::NUM_FLUID_TYPES]();
    // mGameState is made and deleted by mGoalRules (WorldLevelView.cpp).

    float q = 1.0f / (mCellSize * static_cast<float>(mViewWidthCells + 1));
    mTexScale = Ostra::Vector2(q, -q);
}

std::vector<int> World::loopSoundGroups()
{
    std::vector<int> groups{kDigLoopGroup, kSwitchHumLoopGroup, kVacuumLoopGroup};
    groups.insert(groups.end(), kSpoutLoopGroups.begin(), kSpoutLoopGroups.end());
    groups.insert(groups.end(), kFanLoopGroups.begin(), kFanLoopGroups.end());
    groups.insert(groups.end(), kLaserLoopGroups.begin(), kLaserLoopGroups.end());
    return groups;
}

World::~World()
{
    delete mGrid;
    delete mMaterialGrid;
    delete mScratchGrid;
    delete mFluids;
    delete[] mConverterFluids;
    delete[] mTouchSpoutFluids;
    delete[] mEndlessSpoutFluids;
    if (mFillVBOs && mEdgeVBOs) {
        _cleanupVboVao();
    }
    delete mFillVBOs;
    delete mEdgeVBOs;
    delete mVisBlockRedraw;
    delete mVisBlockGrid;
    delete[] mStripNodes;
    delete[] mStripPoints;
    _deleteObjects();
    delete mEffectParticles;
    delete mGlowParticles;
    delete mWindRibbons[0];
    delete mWindRibbons[1];
    delete mKinds;
}

void World::setObjectKinds(ObjectKinds* kinds)
{
    if (kinds == mKinds) {
        return;
    }
    delete mKinds;
    mKinds = kinds ? kinds : createDefaultObjectKinds();
}

// ---- Random draws and effect sprites ------------------------------------------------

float World::_rnd(float a, float b)
{
    return a + static_cast<float>(std::rand() % 10001) * (b - a) / 10000.0f;
}

float World::_randomSign(float value)
{
    return std::rand() % 2 == 0 ? -value : value;
}

bool World::_addEffect(Ostra::ParticleSet* set, float mass, Ostra::Vector2 const& position,
                       Ostra::Vector2 const& previous, float angle, Ostra::Vector2 const& size, float lifetime,
                       float spin, int image, int* indexOut)
{
    int index = -1;
    if (set) {
        set->addParticle(mass, position, previous, angle, size, Ostra::Vector2::Zero, Ostra::Vector2::Zero, lifetime,
                         spin, image, index);
    }
    if (indexOut) {
        *indexOut = index;
    }
    return index >= 0;
}

void World::_ensurePlaying(Ostra::SoundEffectInstance* sound)
{
    if (!sound) {
        return;
    }
    int const state = sound->getState();
    if (state == Ostra::SoundEffectInstance::STATE_STOPPED) {
        sound->play(1.0f);
    } else if (state == Ostra::SoundEffectInstance::STATE_PAUSED) {
        sound->resume();
    }
}

void World::_initLookupTables()
{
    // Neighbour weights by (column offset, row offset), row by row from the top.
    int const weights[9] = {1, 2, 4, 8, 0, 16, 32, 64, 128};
    std::copy(weights, weights + 9, mNeighborWeights);

    // Neighbour masks of cells too thin to keep.
    mRemovableMasks = {0,   1,   2,   3,   4,   5,   6,   8,   9,   10,  12,  13,  16,  17,  18,  19,  20,
                       24,  30,  32,  33,  34,  36,  40,  42,  48,  54,  57,  60,  62,  64,  65,  66,  68,
                       71,  72,  75,  80,  84,  96,  102, 108, 110, 120, 126, 128, 129, 130, 132, 136, 139,
                       144, 153, 156, 160, 189, 192, 195, 200, 203, 209, 210, 219, 226, 231};
    std::sort(mRemovableMasks.begin(), mRemovableMasks.end());

    // Per edge mask: forward and backward direction, turns, the open side's
    // corners (half cells, y up) and the masks of the runs around a step.
    struct Row {
        int fwd, bwd;
        float ax, ay, bx, by;
        int ahead, behind;
    };
    Row const rows[16] = {
        {1, 1, 1, 1, 1, 1, -1, -1},    // 0
        {2, 8, -1, 1, 1, 1, 8, 1},     // 1
        {4, 1, 1, 1, 1, -1, 1, 2},     // 2
        {4, 8, 1, 1, 1, 1, 1, -1},     // 3
        {8, 2, 1, -1, -1, -1, 2, 4},   // 4
        {2, 8, -1, 1, 1, 1, 8, 1},     // 5
        {8, 1, 1, -1, 1, -1, 2, -1},   // 6
        {8, 8, 1, -1, 1, 1, 2, -1},    // 7
        {1, 4, -1, -1, -1, 1, 4, 8},   // 8
        {2, 4, -1, 1, -1, 1, 8, -1},   // 9
        {4, 1, 1, 1, 1, -1, 1, -1},    // 10
        {4, 4, 1, 1, -1, 1, 1, -1},    // 11
        {1, 2, -1, -1, -1, -1, 4, -1}, // 12
        {2, 2, -1, 1, -1, -1, 8, -1},  // 13
        {1, 1, -1, -1, 1, -1, 4, -1},  // 14
        {1, 1, 1, 1, 1, 1, -1, -1},    // 15
    };
    for (int i = 0; i < 16; ++i) {
        EdgeLookupEntry& e = mEdgeLookup[i];
        e.dirForward = rows[i].fwd;
        e.dirBackward = rows[i].bwd;
        e.turnForward = 0;
        e.turnBackward = 1;
        e.cornerA = Ostra::Vector2(rows[i].ax, rows[i].ay);
        e.cornerB = Ostra::Vector2(rows[i].bx, rows[i].by);
        e.runAhead = rows[i].ahead;
        e.runBehind = rows[i].behind;
        e.unused0 = 0;
        e.unused1 = 0;
    }

    // Per material: fill colour, shadow shift and turn, outline, smoothing span.
    for (int m = 0; m < 7; ++m) {
        mMaterialColor[m] = Ostra::Color::White;
        mShadowOffset[m] = Ostra::Vector2(0.0f, 0.0f);
        mShadowAngle[m] = 0.0f;
        mOutlineWidth[m] = 0.0f;
        mSmoothSpan[m] = 1;
    }
    mMaterialColor[TC::MT_DIRT] = Ostra::Color(140, 140, 140, 255);
    mMaterialColor[TC::MT_ROCK] = Ostra::Color(200, 200, 200, 255);
    mShadowOffset[TC::MT_DIRT] = Ostra::Vector2(-7.2f, 6.0f);
    mShadowOffset[TC::MT_ROCK] = Ostra::Vector2(12.0f, -8.0f);
    mShadowAngle[TC::MT_DIRT] = 0.5f * kDegreesToRadians;
    mShadowAngle[TC::MT_ROCK] = -0.9f * kDegreesToRadians;
    mOutlineWidth[TC::MT_DIRT] = 0.9f;
    mOutlineWidth[TC::MT_ROCK] = 0.85f;
    mOutlineWidth[TC::MT_ICE] = 0.85f;
    mSmoothSpan[TC::MT_EMPTY] = 0;
    mSmoothSpan[TC::MT_DIRT] = 5;
    mSmoothSpan[TC::MT_INVISIBLE_WALL] = 2;

    // Without a GL context the handles are made but not loaded (no GL calls).
    bool loadNow = glContextIsCurrent();
    Ostra::TextureManager* textures = Ostra::TextureManager::getManager();
    for (int m = TC::MT_DIRT; m <= TC::MT_ICE; ++m) {
        mOutlineTextures[m] = textures->getTexture(kOutlineTexturePaths[m - 1], Ostra::SharedPtr<Ostra::Callback>(),
                                                   Ostra::FileManager::PP_USE_TAGS, !loadNow);
    }
    // Filled before any level loads: a dot takes its variant from the list's size when it is made, and a
    // dot whose variant has no picture would be skipped when drawn.
    for (int i = 1; i <= kDotVariants; ++i) {
        std::string const number = std::to_string(i) + ".png";
        mAlgaeTextures.push_back(textures->getTexture("/Tarrow/Textures/part_algae_" + number,
                                                      Ostra::SharedPtr<Ostra::Callback>(),
                                                      Ostra::FileManager::PP_USE_TAGS, !loadNow));
        mCoalTextures.push_back(textures->getTexture("/Tarrow/Textures/part_coal_" + number,
                                                     Ostra::SharedPtr<Ostra::Callback>(),
                                                     Ostra::FileManager::PP_USE_TAGS, !loadNow));
    }
}

// ---- Loop sounds ------------------------------------------------------------------

void World::_gotOtherSE(void* data)
{
    auto* p = static_cast<Ostra::SoundInstanceLoadedParameters*>(data);
    switch (p->group) {
        case kDigLoopGroup: mDigSound = p->instance; break;
        case kSwitchHumLoopGroup: mSwitchSound = p->instance; break;
        case kVacuumLoopGroup: mVacuumSpoutSound = p->instance; break;
        default: break;
    }
}

namespace {

// Puts the answered instance into the slot of its group; other groups are ignored.
template <size_t N>
void fillLoopSlot(std::array<int, N> const& groups, void* data,
                  std::vector<Ostra::SharedPtr<Ostra::SoundEffectInstance>>& slots)
{
    auto* p = static_cast<Ostra::SoundInstanceLoadedParameters*>(data);
    if (!p) {
        return;
    }
    auto const at = std::find(groups.begin(), groups.end(), p->group);
    size_t const slot = static_cast<size_t>(at - groups.begin());
    if (at != groups.end() && slot < slots.size()) {
        slots[slot] = p->instance;
    }
}

}  // namespace

void World::_gotSpoutSE(void* data) { fillLoopSlot(kSpoutLoopGroups, data, mSpoutLoopSounds); }

void World::_gotFanSE(void* data) { fillLoopSlot(kFanLoopGroups, data, mFanLoopSounds); }

void World::_gotLaserSE(void* data) { fillLoopSlot(kLaserLoopGroups, data, mLaserLoopSounds); }

// ---- Algae and coal sprites ---------------------------------------------------------

void World::_addAlgaeDot(GridCell const& cell)
{
    if (!_insideGrid(cell)) {
        return;
    }
    AlgaeDot dot;
    dot.position = mGrid->getCellPos(cell);
    int variants = static_cast<int>(mAlgaeTextures.size());
    dot.variant = std::rand() % (variants > 0 ? variants : 5);
    dot.baseAngle = static_cast<float>(std::rand() % 360) * kDegreesToRadians;
    dot.angle = dot.baseAngle;
    float s = 1.8f + static_cast<float>(std::rand() % 100) * 0.013f;
    dot.baseSize = Ostra::Vector2(s, s);
    dot.size = dot.baseSize;
    dot.timer = 0.0f;
    dot.rockingSpeed = 0.01f + static_cast<float>(std::rand() % 25) * 0.0001f;
    mAlgaeCells[cell] = dot;
}

void World::_addCoalDot(GridCell const& cell)
{
    if (!_insideGrid(cell)) {
        return;
    }
    CoalDot dot;
    dot.position = mGrid->getCellPos(cell);
    int variants = static_cast<int>(mCoalTextures.size());
    dot.variant = std::rand() % (variants > 0 ? variants : 5);
    dot.angle = static_cast<float>(std::rand() % 360) * kDegreesToRadians;
    float s = 1.8f + static_cast<float>(std::rand() % 100) * 0.013f;
    dot.size = Ostra::Vector2(s, s);
    dot.color = Ostra::Color::White;
    dot.glowPhase = static_cast<float>(std::rand() % 10001) * 0.00004f;
    dot.glowRising = true;
    dot.glows = mCoalCells.size() % 3 == 0;
    mCoalCells[cell] = dot;
}

// ---- Block buffers ------------------------------------------------------------------

void World::_initializeMaterialVBOs()
{
    if (!mFillVBOs || !mEdgeVBOs) {
        return;
    }
    bool useGL = glContextIsCurrent();
    mHasGLBuffers = false;
    for (int i = 0; i < mFillVBOs->getCount(); ++i) {
        std::map<int, VBOData>* maps[2] = {&(*mFillVBOs)[i], &(*mEdgeVBOs)[i]};
        int capacities[2] = {TC::MATERIAL_FILL_MAX_VERTS, TC::MATERIAL_EDGE_MAX_VERTS};
        maps[0]->clear();
        maps[1]->clear();
        for (int m = TC::MT_DIRT; m <= TC::MT_ICE; ++m) {
            for (int k = 0; k < 2; ++k) {
                VBOData record;
                record.capacity = capacities[k];
                record.verts.reserve(static_cast<size_t>(capacities[k]));
                // The storage comes with the first upload (_uploadVerts), sized
                // to it: made at full capacity here, every block's buffers
                // would be allocated and cleared at load, most never filled.
                if (useGL) {
                    glGenBuffers(1, &record.vbo);
                    mHasGLBuffers = mHasGLBuffers || record.vbo != 0;
                }
                (*maps[k])[m] = record;
            }
        }
    }
}

void World::_cleanupVboVao()
{
    if (!mFillVBOs || !mEdgeVBOs) {
        return;
    }
    bool useGL = mHasGLBuffers && glContextIsCurrent();
    for (int i = 0; i < mFillVBOs->getCount(); ++i) {
        for (std::map<int, VBOData>* map : {&(*mFillVBOs)[i], &(*mEdgeVBOs)[i]}) {
            for (auto& entry : *map) {
                // Vertex array objects are not made (plain buffers), so only buffers go.
                if (useGL && entry.second.vbo != 0) {
                    glDeleteBuffers(1, &entry.second.vbo);
                }
                entry.second.vbo = 0;
                entry.second.vao = 0;
            }
            map->clear();
        }
    }
    mHasGLBuffers = false;
}

bool World::_uploadVerts(VBOData& record, std::vector<PositionTwoTextureColorVert> const& verts)
{
    size_t kept = std::min(verts.size(), static_cast<size_t>(std::max(record.capacity, 0)));
    // A rebuilt block often gets back the very vertices it had (a flagged cell
    // whose change did not alter the shapes); then nothing drawn changes.
    // The vertices have no padding, so bytes compare as values do.
    size_t const bytes = kept * sizeof(PositionTwoTextureColorVert);
    if (record.count == static_cast<int>(verts.size()) && record.verts.size() == kept &&
        (kept == 0 || std::memcmp(record.verts.data(), verts.data(), bytes) == 0)) {
        return false;
    }
    record.count = static_cast<int>(verts.size());
    record.verts.assign(verts.begin(), verts.begin() + static_cast<std::ptrdiff_t>(kept));
    if (record.vbo != 0 && kept > 0) {
        glBindBuffer(GL_ARRAY_BUFFER, record.vbo);
        GLsizeiptr const stride = static_cast<GLsizeiptr>(sizeof(PositionTwoTextureColorVert));
        if (static_cast<int>(kept) > record.glCapacity) {
            // Grown by half again, so a block dug into a little at a time
            // does not make new storage at each rebuild.
            int const grown = std::min(record.capacity, std::max(static_cast<int>(kept), record.glCapacity * 3 / 2));
            glBufferData(GL_ARRAY_BUFFER, grown * stride, nullptr, GL_DYNAMIC_DRAW);
            record.glCapacity = grown;
        }
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(kept) * stride, record.verts.data());
    }
    return true;
}

}  // namespace Tarrow
