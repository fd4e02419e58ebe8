// The world's construction and destruction, its lookup tables and sound
// instances, and the small public operations (requirements, tilt, whether a
// fluid can still appear).
#include "earlier_game/world/KesselWorld.h"

#include "earlier_game/objects/KesselBobber.h"
#include "earlier_game/objects/KesselSpout.h"
#include "earlier_game/objects/KesselSwitch.h"
#include "earlier_game/objects/KesselWaterBalloon.h"

#include "earlier_game/progress/KesselGameSettings.h"

#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Assert.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace KesselConstants {

// The position in the table is the colour's index, so entries can't be reordered without changing
// what an index stands for. The array takes its length from NumColorsInLevelEditorPalette, and a
// list longer than that does not compile.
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

// The shift is doubled because a block is square: with 32 cells a side the shift is 5, giving 1 <<
// 10 = 1024 cells.
constexpr int kStripCapacity = 1 << (VIS_BLOCK_SHIFT_SIZE * 2);  // 32 x 32 cells

}  // namespace

// Leaves the grids, fluids, particle and ribbon pointers null, so code that runs before a level is
// in place has to test them, as setAccelerometer does with mFluids. The body then fills the
// tables, asks for the sounds and makes the goal state.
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

    // The tweaker receives addresses inside this world, with the world as their owner; the
    // destructor removes them by that owner. Index 0, the empty material, has no tweakable
    // thickness.
    Ostra::ValueTweaker::mapTweakableValue("OUTLINE_THICKNESS_DIRT", &mOutlineThickness[1], this);
    Ostra::ValueTweaker::mapTweakableValue("OUTLINE_THICKNESS_ROCK", &mOutlineThickness[2], this);
    Ostra::ValueTweaker::mapTweakableValue("OUTLINE_THICKNESS_ROCKHILIGHT", &mOutlineThickness[3], this);
    Ostra::ValueTweaker::mapTweakableValue("OUTLINE_THICKNESS_ROCKSHADOW", &mOutlineThickness[4], this);
    Ostra::ValueTweaker::mapTweakableValue("CELLS_PER_FROZEN_PARTICLE", &mCellsPerFrozenParticle, this);

    // Must exist before _requestSounds, which makes every sound callback from it.
    mSoundLifeline.reset(new Ostra::Lifeline<World>(this));
    _requestSounds();

    // The goal state gets a pointer to a member of this world, so it must be deleted before the
    // world's members go. The destructor does that in its body.
    mGameState = new GameState(this, &mLevelView);
    mLoadLifeline.reset(new Ostra::Lifeline<World>(this));

    // One texture step per cell, over one cell more than the widest grid: a width of 80 gives
    // 1/81, about 0.0123. The negative y makes the texture coordinate grow as world y falls.
    float const q = 1.0f / static_cast<float>(maxGridWidth + 1);
    mTexCoordScale = Ostra::Vector2(q, -q);
}

// The order matters: first the lifelines are cut so that late answers find no world, then the
// level's objects go, then the goal state that may point at them, and last the plain buffers.
World::~World()
{
    // Reads and sounds still out for this world answer into nothing from here on.
    mLoadLifeline.reset();
    mSoundLifeline.reset();
    _releaseLevel();
    delete mGameState;
    mGameState = nullptr;
    // Both strip buffers start as null, and delete[] accepts null, so a world that never allocated
    // them ends here without a special case.
    delete[] mStripCells;
    delete[] mStripPoints;
    // _releaseLevel deleted the objects, the last first.
    OSTRA_ASSERT(mObjects.empty());
    // The tweaker would otherwise keep addresses of members that are about to disappear.
    Ostra::ValueTweaker::removeMappingsForOwner(this);
}

// Counts how many square cells fit across the screen when its height is divided into 120, then
// holds the result between 80 and 90. A 720 x 1000 screen has cells of 8.33, so 86.4 rounds to 86;
// 640 x 1136 gives 68 and is raised to 80.
int World::maxGridWidthForScreen(float screenWidth, float screenHeight)
{
    // The comparisons are written negated so that NaN, for which every ordering test is false,
    // also takes the fallback. This also keeps zero out of the division below.
    if (!(screenWidth > 0.0f) || !(screenHeight > 0.0f) || !std::isfinite(screenWidth) ||
        !std::isfinite(screenHeight)) {
        return 80;
    }
    float const cells = std::round(screenWidth / (screenHeight / 120.0f));
    return static_cast<int>(std::min(90.0f, std::max(80.0f, cells)));
}

void World::_initLookupTables()
{
    // Eight entries each carry one bit of their own and the middle one carries none, so a sum over
    // the nine positions identifies exactly which of the outer eight are set, in the range 0 to
    // 255.
    mNeighborBits = {1, 2, 4, 8, 0, 16, 32, 64, 128};
    mSmoothCornerMasks = {40,  9,   3,   6,   20,  144, 192, 96,  8,   1,   2,   4,   16,  128, 64,  32,  24,
                          129, 66,  36,  57,  71,  156, 226, 120, 75,  30,  210, 189, 231, 108, 139, 54,  209,
                          48,  17,  65,  68,  12,  136, 130, 34,  72,  10,  18,  80,  19,  84,  200, 42,  153,
                          195, 60,  102, 13,  203, 62,  110, 160, 33,  5,   132, 219, 126, 0};
    int const runLimits[8] = {0, 5, 1, 1, 1, 5, 1, 2};
    std::copy(runLimits, runLimits + 8, mSmoothRunLimit);
    // Indexed by material like the outline colours: 0 empty, 1 dirt, 2 rock, 3 rock highlight, 4
    // rock shadow. Only dirt and rock start with a visible thickness.
    float const thickness[5] = {0.0f, 0.9f, 0.9f, 0.0f, 0.0f};
    std::copy(thickness, thickness + 5, mOutlineThickness);
    mOutlineColor[0] = Ostra::Color(0, 0, 0, 0);
    // Read once, when the tables are filled; changing the setting later does not recolour a world
    // that already exists.
    bool const grey = GameSettings::greyscaleMode;
    mOutlineColor[1] = grey ? Ostra::Color(189, 189, 189, 255) : Ostra::Color(240, 177, 121, 255);
    // Rock, its highlight and its shadow share one outline colour, so their borders look alike.
    for (int kind = 2; kind <= 4; ++kind) {
        mOutlineColor[kind] = grey ? Ostra::Color(56, 56, 56, 255) : Ostra::Color(47, 47, 130, 255);
    }
    _initEdgeWalkInfo();
}

namespace {

// The groups of the world's fixed sound lists: users index these lists by
// position (mFanSounds[1] is the running fan), so every group keeps its slot.
constexpr int kAlgaeGroups[] = {30, 31, 32};
constexpr int kMixGroups[] = {-1, -1, 42, 43, 44};  // entries 0 and 1 hold no sound
// The order is the index into mSpoutSounds and mSpoutSoundVolumes; inserting a group in the middle
// would shift the sounds after it.
constexpr int kSpoutGroups[] = {70, 71, 72, 73, 74};
constexpr int kFanGroups[] = {250, 260};

// The slot of `group` in a fixed list, or -1.
template <size_t N>
int slotOf(int const (&groups)[N], int group)
{
    for (size_t i = 0; i < N; ++i) {
        if (groups[i] == group) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Stores an arrival in its group's slot; an unknown group or empty answer changes nothing.
template <size_t N>
void storeInSlot(int const (&groups)[N], void* data, std::vector<Ostra::SharedPtr<Ostra::SoundEffectInstance>>& list)
{
    auto* p = static_cast<Ostra::SoundInstanceLoadedParameters*>(data);
    // One callback serves a whole list, so the group in the answer picks the slot: group 43 in the
    // mix list lands in slot 3. Null data becomes -1 and is dropped below.
    int const slot = p ? slotOf(groups, p->group) : -1;
    // The size test keeps an answer from writing past a list that has not been given its slots.
    if (slot >= 0 && static_cast<size_t>(slot) < list.size()) {
        list[static_cast<size_t>(slot)] = p->instance;
    }
}

}  // namespace

void World::_requestSounds()
{
    // The sound manager has to exist before a world is constructed, since the requests below go
    // straight through this pointer.
    Ostra::SoundManager* sounds = Ostra::SoundManager::getInstancePtr();
    Ostra::PropertyList const none;
    auto other = mSoundLifeline->makeCallback(&World::_gotOtherSE);

    // Each fixed list has its slots before any answer: a group that never
    // answers (missing from the sound list) leaves an empty instance in its
    // place, and an answer that comes later still lands in its own slot.
    mAlgaeSounds.assign(std::size(kAlgaeGroups), {});
    mAlgaeSoundVolumes.assign(std::size(kAlgaeGroups), 0.0f);
    mAlgaeSoundTargets.assign(std::size(kAlgaeGroups), 1.0f);
    mMixSounds.assign(std::size(kMixGroups), {});
    mMixSoundVolumes.assign(std::size(kMixGroups), 0.0f);
    mSpoutSounds.assign(std::size(kSpoutGroups), {});
    mSpoutSoundVolumes.assign(std::size(kSpoutGroups), 0.0f);
    mFanSounds.assign(std::size(kFanGroups), {});
    mFanSoundVolumes.assign(std::size(kFanGroups), -1.0f);
    mFanSoundStates.assign(std::size(kFanGroups), 0);

    // Groups requested with this shared callback are told apart by the switch in _gotOtherSE. A
    // group added here needs a case there, or its instance is dropped by the default branch.
    sounds->newSoundFromGroup(1, other, none);
    sounds->newSoundFromGroup(285, other, none);
    for (int group : kAlgaeGroups) {
        sounds->newSoundFromGroup(group, mSoundLifeline->makeCallback(&World::_gotAlgaeSE), none);
    }
    for (int group : kMixGroups) {
        // Skips the two placeholder entries, whose slots stay empty so that group 42 keeps index
        // 2.
        if (group >= 0) {
            sounds->newSoundFromGroup(group, mSoundLifeline->makeCallback(&World::_gotMixSE), none);
        }
    }
    for (int group : kSpoutGroups) {
        sounds->newSoundFromGroup(group, mSoundLifeline->makeCallback(&World::_gotSpoutSE), none);
    }
    for (int group : {113, 180, 201, 202}) {
        sounds->newSoundFromGroup(group, other, none);
    }
    for (int group : kFanGroups) {
        sounds->newSoundFromGroup(group, mSoundLifeline->makeCallback(&World::_gotFanSE), none);
    }
    for (int group : {261, 271, 300, 301}) {
        sounds->newSoundFromGroup(group, other, none);
    }
}

// Receives the sounds that have a member of their own instead of a list slot. Answers may come in
// any order, since each case depends only on its group, apart from the balloon's liquid loop.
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
            // The liquid loop is the current fill loop until a steam fill swaps it.
            if (mBalloonFillIsLiquid || !mBalloonSound.get()) {
                // If a steam fill is current and already has its sound, a late liquid answer must
                // not replace it; if no sound is set yet, the liquid loop fills the gap.
                mBalloonSound = p->instance;
            }
            // Kept in its own member whichever loop is current, so the liquid sound stays
            // available after a swap.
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
    storeInSlot(kAlgaeGroups, data, mAlgaeSounds);
}

void World::_gotMixSE(void* data)
{
    storeInSlot(kMixGroups, data, mMixSounds);
}

void World::_gotSpoutSE(void* data)
{
    storeInSlot(kSpoutGroups, data, mSpoutSounds);
}

void World::_gotFanSE(void* data)
{
    storeInSlot(kFanGroups, data, mFanSounds);
}

// ---- Public operations --------------------------------------------------------------------

void World::setLevelRequirements(std::string& requirements)
{
    // The whole string is kept, while the loop below picks out just two exact words. The flags are
    // only set here, so a later string without those words does not clear them.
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
    // The fluids take the tilt as given, with its length, even on levels where tilting is off;
    // only the objects depend on the test below.
    if (mFluids) {
        mFluids->mGravityDirection = tilt;
    }
    if (!mTiltEnabled || mQuorrelLevel) {
        return;
    }
    // Bobbers turn so that their top points against the tilt.
    float const upright = static_cast<float>(std::atan2(static_cast<double>(tilt.Y), static_cast<double>(tilt.X)) +
                                             static_cast<double>(static_cast<float>(M_PI_2)));
    for (InteractiveObject* object : mObjects) {
        if (object->mObjectType != OT_BOBBER) {
            continue;
        }
        if (auto* bobber = dynamic_cast<StarSeed*>(object)) {
            // A tilt of (0, -1) gives -pi/2 + pi/2 = 0, so the bobber stands unturned; a tilt of
            // (1, 0) gives pi/2, a quarter turn.
            bobber->mTiltTarget = upright;
            bobber->mTiltActive = true;
        }
    }
    Ostra::Vector2 direction = tilt;
    float const length = std::sqrt(tilt.X * tilt.X + tilt.Y * tilt.Y);
    // A tilt of almost no length is passed on unscaled, which avoids dividing by zero. Otherwise
    // objects get a unit direction: (3, 4) becomes (0.6, 0.8).
    if (length > 1e-8f) {
        direction = Ostra::Vector2(tilt.X / length, tilt.Y / length);
    }
    for (InteractiveObject* object : mObjects) {
        object->mGravityDirection = direction;
    }
}

namespace {

// The fluid at the front of a spout's queue, or -1 (no spout, or nothing queued).
int queuedFluid(InteractiveObject* object)
{
    if (object->mObjectType != OT_SPOUT) {
        return -1;
    }
    auto* spout = dynamic_cast<Spout*>(object);
    // Only the front entry counts; a different fluid waiting behind it stays unseen until it gets
    // there.
    return spout != nullptr && !spout->mParticleQueue.empty() ? spout->mParticleQueue.front().fluid : -1;
}

}  // namespace

// Tests the cheapest evidence first and returns at the first hit: live particles, sources and
// spouts, conversion, then balloons. A fluidType of -1 asks about any fluid, but for that question
// live particles are not consulted.
bool World::hasOrCanProduce(int fluidType)
{
    bool const isFluid = fluidType >= 0 && fluidType < NUM_FLUID_TYPES;
    // The view's hasOrCanProduce calls back into this method, so only its simpler particle query
    // may be used here; calling the other would recurse without end.
    if (isFluid && mLevelView.fluidHasLiveParticles(fluidType)) {
        return true;
    }
    if (fluidType == -1) {
        for (bool source : mFluidFromSource) {
            if (source) {
                return true;
            }
        }
        for (InteractiveObject* object : mObjects) {
            if (queuedFluid(object) >= 0) {
                return true;
            }
        }
    }
    // The range test also protects the flag arrays, which are indexed by fluidType from here on.
    if (isFluid) {
        if (mFluidFromSource[fluidType] || mFluidFromSpout[fluidType]) {
            return true;
        }
        for (InteractiveObject* object : mObjects) {
            if (queuedFluid(object) == fluidType) {
                return true;
            }
        }
        // For a fluid that can arise by conversion, live particles of any fluid are enough. With
        // no steam but three live water particles and steam marked convertible, the sum is 3 and
        // the answer is yes.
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
    // Reached for every question still open, including -1, which is handed to the balloon
    // unchanged.
    for (InteractiveObject* object : mObjects) {
        if (object->mObjectType == OT_WATER_BALLOON) {
            auto* balloon = dynamic_cast<WaterBalloon*>(object);
            if (balloon != nullptr && balloon->containsFluidType(fluidType)) {
                return true;
            }
        }
    }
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
    // The range is tested before the fluid indexes mFluidList, so the rules may ask about -1 and
    // get false.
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
    return !mWorld.mIcyHots.empty();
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
    for (InteractiveObject* object : mWorld.mObjects) {
        int const fluid = queuedFluid(object);
        // Stricter than the -1 case of hasOrCanProduce, which accepts any queued value from 0 up;
        // here it must also be a known fluid type.
        if (fluid >= 0 && fluid < NUM_FLUID_TYPES) {
            return true;
        }
    }
    return false;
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
    // A null bobber reports the defaults: fluid 1, a normal bobber, present in both layouts.
    GameState::BobberInfo info;
    if (bobber != nullptr) {
        info.allowedFluid = bobber->mAllowedFluid;
        info.starType = bobber->mStarType;
        // This value is read as two bits: 1 means the standard layout only, 2 the alternate only,
        // 3 both.
        info.layoutFlags = bobber->mPlatinumType;
    }
    return info;
}

std::string World::LevelView::spoutName(Spout* spout)
{
    // Returns a string of its own, so the caller can keep the name after the spout is deleted.
    return spout != nullptr ? std::string(spout->getName()) : std::string();
}

std::string World::LevelView::switchName(Switch* sw)
{
    return sw != nullptr ? std::string(sw->getName()) : std::string();
}

std::string World::LevelView::balloonName(WaterBalloon* balloon)
{
    return balloon != nullptr ? std::string(balloon->getName()) : std::string();
}

}  // namespace Kessel
