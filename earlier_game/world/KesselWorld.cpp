// The world's construction and destruction, its lookup tables and sound
// instances, and the small public operations (requirements, tilt, whether a
// fluid can still appear).
#include "earlier_game/world/KesselWorld.h"

#include "earlier_game/objects/KesselBobber.h"
#include "earlier_game/objects/KesselSpout.h"

#include "earlier_game/progress/KesselGameSettings.h"

#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Assert.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <cmath>

namespace KesselConstants {

Ostra::Color const LevelEditorPalette[NumColorsInLevelEditorPalette] = {
    Ostra::Color(255, 255, 255, 255),  // 0 empty
    Ostra::Color(112, 91, 49, 255),    // 1 dirt
    Ostra::Color(71, 71, 71, 255),     // 2 rock
    Ostra::Color(166, 166, 166, 255),  // 3 rock highlight
    Ostra::Color(40, 40, 40, 255),     // 4 rock shadow
    Ostra::Color(25, 139, 38, 255),    // 5 algae
    Ostra::Color(178, 8, 21, 255),     // 6 coal
    Ostra::Color(255, 234, 0, 255),    // 7 room marker
    Ostra::Color(139, 25, 135, 255),   // 8 contaminated water seed
    Ostra::Color(43, 33, 254, 255),    // 9 water seed
    Ostra::Color(190, 101, 47, 255),   // 10 lava seed
    Ostra::Color(0, 3, 143, 255),      // 11 steam seed
    Ostra::Color(63, 50, 27, 255),     // 12 mud seed
};

}  // namespace KesselConstants

namespace Kessel {

using namespace KesselConstants;

namespace {

constexpr int kStripCapacity = 1 << (VIS_BLOCK_SHIFT_SIZE * 2);  // 32 x 32 cells

}  // namespace

World::World(float cellSize, int maxGridWidth)
    : mGrid(nullptr),
      mCellSize(cellSize),
      mMaxGridWidth(maxGridWidth),
      mMaterialGrid(nullptr),
      mBlockGrid(nullptr),
      mBlockRedrawFlags(nullptr),
      mDynamicRockBuffers(false),
      mStripCells(nullptr),
      mStripPoints(nullptr),
      mStripCellCapacity(kStripCapacity),
      mEdgeWalkInfo(),
      mFillVBOs(nullptr),
      mEdgeVBOs(nullptr),
      mVisitedCells(nullptr),
      mFluids(nullptr),
      mBounds(Ostra::Vector2(0.0f, 0.0f), Ostra::Vector2(0.0f, 0.0f)),
      mWaterLost(false),
      mFluidConvertible(),
      mFluidFromSource(),
      mFluidFromSpout(),
      mDigFinger(-1),
      mConfidenceReported(false),
      mCutCount(0),
      mCutting(false),
      mAlgaeBurned(false),
      mSmoothRunLimit(),
      mOutlineThickness(),
      mCellsPerFrozenParticle(CELLS_PER_FROZEN_PARTICLE),
      mEffectParticles(nullptr),
      mTopParticles(nullptr),
      mRefractionParticles(nullptr),
      mRibbons(nullptr),
      mFanRibbons(nullptr),
      mLastFrameDt(0.0f),
      mBackdropTexScale(0.0f),
      mMarkerPoint(0.0f, 0.0f),
      mStepClock(-1.0f),
      mRoomSize(27.5f, -27.5f),
      mSideExitTimer(0.0f),
      mRightExitCount(0),
      mLeftExitCount(0),
      mPendingLoads(0),
      mHasDug(false),
      mScrapeSoundTimer(0.0f),
      mPlopHistory(5),
      mPlopCount(0),
      mPlopCooldown(0.0f),
      mPlopLoopTime(0.0f),
      mPlopPitch(1.0f),
      mHissTimer(0.0f),
      mSpoutToggleTimer(0.0f),
      mBalloonSoundTimer(0.0f),
      mBalloonFillIsLiquid(true),
      mYSwitchSoundTimer(0.0f),
      mCullAboveTop(false),
      mTopCullHeight(0.0f),
      mCollectBurstPos(0.0f, 0.0f),
      mCollectBurstDelay(-1),
      mTiltEnabled(false),
      mQuorrelLevel(false),
      mQuorrelMusicTimer(0.0f),
      mElapsedTime(0.0f),
      mGameState(nullptr),
      mGrumboBobbers(false),
      mMudlinBobbers(false),
      mNoCollectibles(false),
      mBabyBobberFocusPoint(0.0f, 0.0f),
      mAlternateLayout(false),
      mWaterTurnsIntoMud(true),
      mLegacyBalloonAlgaeCollisions(false),
      mTimeScale(1.0f),
      mStepAccumulator(0.0f),
      mLevelImageMissing(false),
      mMetaFileMissing(false),
      mLevelView(*this),
      mLoadDoneReported(false)
{
    _initLookupTables();
    mFillVerts.resize(MATERIAL_FILL_MAX_VERTS);
    mEdgeVerts.resize(MATERIAL_EDGE_MAX_VERTS);

    Ostra::ValueTweaker::mapTweakableValue("OUTLINE_THICKNESS_DIRT", &mOutlineThickness[1], this);
    Ostra::ValueTweaker::mapTweakableValue("OUTLINE_THICKNESS_ROCK", &mOutlineThickness[2], this);
    Ostra::ValueTweaker::mapTweakableValue("OUTLINE_THICKNESS_ROCKHILIGHT", &mOutlineThickness[3], this);
    Ostra::ValueTweaker::mapTweakableValue("OUTLINE_THICKNESS_ROCKSHADOW", &mOutlineThickness[4], this);
    Ostra::ValueTweaker::mapTweakableValue("CELLS_PER_FROZEN_PARTICLE", &mCellsPerFrozenParticle, this);

    _requestSounds();

    mGameState = new GameState(this, &mLevelView);

    float const q = 1.0f / static_cast<float>(maxGridWidth + 1);
    mTexCoordScale = Ostra::Vector2(q, -q);
}

World::~World()
{
    _releaseLevel();
    delete mGameState;
    mGameState = nullptr;
    delete[] mStripCells;
    delete[] mStripPoints;
    // _releaseLevel deleted the objects, the last first.
    OSTRA_ASSERT(mObjects.empty());
    Ostra::ValueTweaker::removeMappingsForOwner(this);
}

int World::maxGridWidthForScreen(float screenWidth, float screenHeight)
{
    if (!(screenWidth > 0.0f) || !(screenHeight > 0.0f) || !std::isfinite(screenWidth) ||
        !std::isfinite(screenHeight)) {
        return 80;
    }
    float const cells = std::round(screenWidth / (screenHeight / 120.0f));
    return static_cast<int>(std::min(90.0f, std::max(80.0f, cells)));
}

void World::_initLookupTables()
{
    mNeighborBits = {1, 2, 4, 8, 0, 16, 32, 64, 128};
    mSmoothCornerMasks = {40,  9,   3,   6,   20,  144, 192, 96,  8,   1,   2,   4,   16,  128, 64,  32,  24,
                          129, 66,  36,  57,  71,  156, 226, 120, 75,  30,  210, 189, 231, 108, 139, 54,  209,
                          48,  17,  65,  68,  12,  136, 130, 34,  72,  10,  18,  80,  19,  84,  200, 42,  153,
                          195, 60,  102, 13,  203, 62,  110, 160, 33,  5,   132, 219, 126, 0};
    int const runLimits[8] = {0, 5, 1, 1, 1, 5, 1, 2};
    std::copy(runLimits, runLimits + 8, mSmoothRunLimit);
    float const thickness[5] = {0.0f, 0.9f, 0.9f, 0.0f, 0.0f};
    std::copy(thickness, thickness + 5, mOutlineThickness);
    mOutlineColor[0] = Ostra::Color(0, 0, 0, 0);
    bool const grey = GameSettings::greyscaleMode;
    mOutlineColor[1] = grey ? Ostra::Color(189, 189, 189, 255) : Ostra::Color(240, 177, 121, 255);
    for (int kind = 2; kind <= 4; ++kind) {
        mOutlineColor[kind] = grey ? Ostra::Color(56, 56, 56, 255) : Ostra::Color(47, 47, 130, 255);
    }
    _initEdgeWalkInfo();
}

void World::_requestSounds()
{
    Ostra::SoundManager* sounds = Ostra::SoundManager::getInstancePtr();
    Ostra::PropertyList const none;
    Ostra::SharedPtr<Ostra::SoundEffectInstance> const empty;
    auto other = Ostra::makeCallback(this, &World::_gotOtherSE);

    sounds->newSoundFromGroup(1, other, none);
    sounds->newSoundFromGroup(285, other, none);
    // The users of these vectors index them by fixed positions: a group that
    // sends nothing still gets its (empty) entry, so later entries keep their place.
    for (int group : {30, 31, 32}) {
        size_t const before = mAlgaeSounds.size();
        sounds->newSoundFromGroup(group, Ostra::makeCallback(this, &World::_gotAlgaeSE), none);
        if (mAlgaeSounds.size() == before) {
            mAlgaeSounds.push_back(empty);
            mAlgaeSoundVolumes.push_back(0.0f);
            mAlgaeSoundTargets.push_back(1.0f);
        }
    }
    for (int i = 0; i < 2; ++i) {
        mMixSounds.push_back(empty);
        mMixSoundVolumes.push_back(0.0f);
    }
    for (int group : {42, 43, 44}) {
        size_t const before = mMixSounds.size();
        sounds->newSoundFromGroup(group, Ostra::makeCallback(this, &World::_gotMixSE), none);
        if (mMixSounds.size() == before) {
            mMixSounds.push_back(empty);
            mMixSoundVolumes.push_back(0.0f);
        }
    }
    for (int group = 70; group <= 74; ++group) {
        size_t const before = mSpoutSounds.size();
        sounds->newSoundFromGroup(group, Ostra::makeCallback(this, &World::_gotSpoutSE), none);
        if (mSpoutSounds.size() == before) {
            mSpoutSounds.push_back(empty);
            mSpoutSoundVolumes.push_back(0.0f);
        }
    }
    for (int group : {113, 180, 201, 202}) {
        sounds->newSoundFromGroup(group, other, none);
    }
    for (int group : {250, 260}) {
        size_t const before = mFanSounds.size();
        sounds->newSoundFromGroup(group, Ostra::makeCallback(this, &World::_gotFanSE), none);
        if (mFanSounds.size() == before) {
            mFanSounds.push_back(empty);
            mFanSoundVolumes.push_back(-1.0f);
            mFanSoundStates.push_back(0);
        }
    }
    for (int group : {261, 271, 300, 301}) {
        sounds->newSoundFromGroup(group, other, none);
    }
}

void World::_gotOtherSE(void* data)
{
    auto* p = static_cast<Ostra::SoundInstanceLoadedParameters*>(data);
    if (!p) {
        return;
    }
    switch (p->group) {
        case 1: mDigSound = p->instance; break;
        case 285: mScrapeSound = p->instance; break;
        case 113: mSwitchSound = p->instance; break;
        case 180: mHissSound = p->instance; break;
        case 201:
            mBalloonSound = p->instance;
            mBalloonLiquidSound = p->instance;
            break;
        case 202: mBalloonSteamSound = p->instance; break;
        case 261: mSpoutToggleSound = p->instance; break;
        case 271: mYSwitchSound = p->instance; break;
        case 300: mPlopSound = p->instance; break;
        case 301: mPlopLoopSound = p->instance; break;
        default: break;
    }
}

void World::_gotAlgaeSE(void* data)
{
    auto* p = static_cast<Ostra::SoundInstanceLoadedParameters*>(data);
    mAlgaeSounds.push_back(p ? p->instance : Ostra::SharedPtr<Ostra::SoundEffectInstance>());
    mAlgaeSoundVolumes.push_back(0.0f);
    mAlgaeSoundTargets.push_back(1.0f);
}

void World::_gotMixSE(void* data)
{
    auto* p = static_cast<Ostra::SoundInstanceLoadedParameters*>(data);
    mMixSounds.push_back(p ? p->instance : Ostra::SharedPtr<Ostra::SoundEffectInstance>());
    mMixSoundVolumes.push_back(0.0f);
}

void World::_gotSpoutSE(void* data)
{
    auto* p = static_cast<Ostra::SoundInstanceLoadedParameters*>(data);
    mSpoutSounds.push_back(p ? p->instance : Ostra::SharedPtr<Ostra::SoundEffectInstance>());
    mSpoutSoundVolumes.push_back(0.0f);
}

void World::_gotFanSE(void* data)
{
    auto* p = static_cast<Ostra::SoundInstanceLoadedParameters*>(data);
    mFanSounds.push_back(p ? p->instance : Ostra::SharedPtr<Ostra::SoundEffectInstance>());
    mFanSoundVolumes.push_back(-1.0f);
    mFanSoundStates.push_back(0);
}

// ---- Public operations --------------------------------------------------------------------

void World::setLevelRequirements(std::string& requirements)
{
    mLevelRequirements = requirements;
    for (std::string const& word : Ostra::StringHelper::split(requirements, ' ')) {
        if (word == "grumbobobbers") {
            mGrumboBobbers = true;
        } else if (word == "mudlinbobbers") {
            mMudlinBobbers = true;
        }
    }
}

void World::setAccelerometer(Ostra::Vector2 const& tilt)
{
    if (mFluids) {
        mFluids->mGravityDirection = tilt;
    }
    // Object hook: in tilt levels the bobbers turn upright against the tilt
    // and every object's gravity follows the normalised tilt.
}

bool World::hasOrCanProduce(int fluidType)
{
    bool const isFluid = fluidType >= 0 && fluidType < NUM_FLUID_TYPES;
    if (isFluid && mLevelView.fluidHasLiveParticles(fluidType)) {
        return true;
    }
    if (fluidType == -1) {
        for (bool source : mFluidFromSource) {
            if (source) {
                return true;
            }
        }
        // Object hook: a spout with a fluid at the front of its queue.
    }
    if (isFluid) {
        if (mFluidFromSource[fluidType] || mFluidFromSpout[fluidType]) {
            return true;
        }
        // Object hook: a spout with this fluid at the front of its queue.
        if (mFluidConvertible[fluidType] && mFluids) {
            int live = 0;
            for (int f = 0; f < NUM_FLUID_TYPES; ++f) {
                Ostra::FluidParticleSet* set = mFluids->getParticlesForFluid(f);
                if (set && mFluids->mFluidList[static_cast<size_t>(f)].everHadParticles) {
                    live += set->mLiveCount;
                }
            }
            if (live > 0) {
                return true;
            }
        }
    }
    // Object hook: a water balloon holding the fluid.
    return false;
}

// ---- The goal state's view --------------------------------------------------------------------

Fluids* World::LevelView::worldFluids()
{
    return mWorld.mFluids;
}

bool World::LevelView::fluidHasLiveParticles(int fluid)
{
    Fluids* fluids = mWorld.mFluids;
    if (!fluids || fluid < 0 || fluid >= NUM_FLUID_TYPES) {
        return false;
    }
    Ostra::FluidParticleSet* set = fluids->getParticlesForFluid(fluid);
    return set && fluids->mFluidList[static_cast<size_t>(fluid)].everHadParticles && set->mLiveCount > 0;
}

bool World::LevelView::hasOrCanProduce(int fluid)
{
    return mWorld.hasOrCanProduce(fluid);
}

bool World::LevelView::hasIcyHots()
{
    return false;  // Object hook: mIcyHots not empty.
}

bool World::LevelView::hasCoal()
{
    return !mWorld.mCoalDots.empty();
}

bool World::LevelView::fluidConvertible(int fluid)
{
    return fluid >= 0 && fluid < NUM_FLUID_TYPES && mWorld.mFluidConvertible[fluid];
}

bool World::LevelView::fluidFromSource(int fluid)
{
    return fluid >= 0 && fluid < NUM_FLUID_TYPES && mWorld.mFluidFromSource[fluid];
}

bool World::LevelView::anySpoutHasQueuedFluid()
{
    return false;  // Object hook: a spout whose first queued fluid is 0..4.
}

int World::LevelView::cutCount()
{
    return mWorld.mCutCount;
}

bool World::LevelView::algaeBurned()
{
    return mWorld.mAlgaeBurned;
}

bool World::LevelView::alternateLayout()
{
    return mWorld.mAlternateLayout;
}

GameState::BobberInfo World::LevelView::bobberInfo(StarSeed* bobber)
{
    GameState::BobberInfo info;
    if (bobber != nullptr) {
        info.allowedFluid = bobber->mAllowedFluid;
        info.starType = bobber->mStarType;
        info.layoutFlags = bobber->mPlatinumType;
    }
    return info;
}

std::string World::LevelView::spoutName(Spout* spout)
{
    return spout != nullptr ? std::string(spout->getName()) : std::string();
}

std::string World::LevelView::switchName(Switch*)
{
    return std::string();
}

std::string World::LevelView::balloonName(WaterBalloon*)
{
    return std::string();
}

}  // namespace Kessel
