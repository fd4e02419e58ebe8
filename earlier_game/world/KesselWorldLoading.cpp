// Loading a level: the entry point and reset, the fluids with their
// reactions, the second loading part and the completion check; releasing a
// level again.
//
// Loading is a chain of callbacks held together by mPendingLoads. Each step
// continues from the answer of the read before it, so the chain completes
// whenever and in whatever frame the answers come; with the engine's
// synchronous file sources it runs entirely inside loadLevel.
#include "earlier_game/world/KesselWorld.h"

#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Kessel {

using namespace KesselConstants;

namespace {

// Without a current context GL answers with nothing; textures are then made
// as handles and loaded by the first draw.
bool glContextIsCurrent()
{
    return glGetString(GL_VERSION) != nullptr;
}

void effectTexturePaths(std::vector<std::string>& names)
{
    std::string const t = "/Textures/";
    for (int i = 1; i <= 17; ++i) {
        names.push_back(t + "DIG_" + std::to_string(i) + ".png");
    }
    for (int i = 1; i <= 6; ++i) {
        names.push_back(t + "EXPLODE_FRAG_" + std::to_string(i) + ".png");
    }
    names.push_back(t + "Bubble_MURKY.png");
    names.push_back(t + "Bubble_SLUDGE.png");
    for (int i = 1; i <= 3; ++i) {
        names.push_back(t + "STEAM_" + std::to_string(i) + ".png");
    }
    for (char const* name : {"STEAM_MURKY.png", "SPRAY_MURKY.png", "SPRAY_SLUDGE.png", "EXIT.png",
                             "EXPLODE_BLAST.png", "Pulse_Pulse.png"}) {
        names.push_back(t + name);
    }
    for (char const* stem : {"converter_water_", "converter_poison_", "converter_ooze_", "converter_steam_",
                             "converter_mud_"}) {
        for (int i = 0; i <= 1; ++i) {
            names.push_back(t + stem + std::to_string(i) + ".png");
        }
    }
    for (int i = 0; i <= 1; ++i) {
        names.push_back(t + "ember_" + std::to_string(i) + ".png");
    }
    for (int i = 0; i <= 2; ++i) {
        names.push_back(t + "frost_" + std::to_string(i) + ".png");
    }
    for (char const* name : {"frost_glow.png", "frost_snowflake.png", "frost_sparkle.png"}) {
        names.push_back(t + name);
    }
    for (int i = 0; i <= 1; ++i) {
        names.push_back(t + "poison_bobber_" + std::to_string(i) + ".png");
    }
    for (int i = 1; i <= 2; ++i) {
        names.push_back(t + "gift_particle_red_0" + std::to_string(i) + ".png");
    }
    for (char const* name : {"magic_puff.png", "magic_star_green.png", "magic_star_yellow.png", "bubble_mud.png"}) {
        names.push_back(t + name);
    }
}

// The curve manager fills a raw target when the curve file comes. The target
// lives in this callback, which the manager keeps until then, so a late answer
// never writes into a world that is gone; the world hears of it through its
// load lifeline.
class CurveDelivery : public Ostra::Callback {
public:
    explicit CurveDelivery(Ostra::SharedPtr<Ostra::Callback> deliver) : mDeliver(deliver) {}
    void invoke(void* data) override
    {
        if (mDeliver.get() != nullptr) {
            mDeliver->invoke(data);
        }
    }
    Ostra::SharedPtr<Ostra::Curve> slot;

private:
    Ostra::SharedPtr<Ostra::Callback> mDeliver;
};

Ostra::SharedPtr<Ostra::Curve> requestCurve(std::string const& name, Ostra::SharedPtr<Ostra::Callback> deliver)
{
    auto* delivery = new CurveDelivery(deliver);
    Ostra::SharedPtr<Ostra::Callback> callback(delivery);
    Ostra::CurveManager::getManager()->getCurve(&delivery->slot, name, callback);
    return delivery->slot;  // the cached curve, or the default one until the file comes
}

}  // namespace

// ---- Entry ------------------------------------------------------------------------------------

void World::loadLevel(std::string const& levelFile, Ostra::SharedPtr<Ostra::Callback> onLoaded)
{
    loadLevel(levelFile, Ostra::StringHelper::changeExtension(levelFile, ".xml"), onLoaded);
}

void World::loadLevel(std::string const& levelFile, std::string const& metaFile,
                      Ostra::SharedPtr<Ostra::Callback> onLoaded)
{
    // Answers still on their way for an earlier load of this world are dropped.
    mLoadLifeline.reset(new Ostra::Lifeline<World>(this));
    mLevelFile = levelFile;
    mMetaFile = metaFile;
    mLoadedCallback = onLoaded;
    mRandom.restart();

    mMarkerPoint = Ostra::Vector2(-1.0f, -1.0f);
    std::fill(std::begin(mFluidConvertible), std::end(mFluidConvertible), false);
    std::fill(std::begin(mFluidFromSource), std::end(mFluidFromSource), false);
    std::fill(std::begin(mFluidFromSpout), std::end(mFluidFromSpout), false);
    mGameState->reset();
    mGoalSpouts.clear();
    mStarSeeds.clear();
    mPlatinumBobbers.clear();
    mLevelGoalPreset.clear();
    std::fill(mFanSoundVolumes.begin(), mFanSoundVolumes.end(), -1.0f);

    // A second load on this world starts from nothing: the previous level's
    // grids, fluids and sets go first.
    _releaseLevel();
    mPendingLoads = 0;
    mLoadDoneReported = false;
    mPartTwoDone = false;
    mObjectsSettled = false;
    mLevelImageMissing = false;
    mMetaFileMissing = false;

    createGridFromFile(mLevelFile);
}

void World::_releaseLevel()
{
    _releaseRoomCharacter();
    // The goal rules and reactions must not keep reading fluids that are about to go.
    mGameState->mFluids = nullptr;
    mReactions.mFluids = nullptr;
    mReactions.mEffectParticles = nullptr;
    delete mFluids;
    mFluids = nullptr;

    delete mGrid;
    mGrid = nullptr;
    delete mMaterialGrid;
    mMaterialGrid = nullptr;
    delete mVisitedCells;
    mVisitedCells = nullptr;
    bool const gl = glContextIsCurrent();
    for (auto* meshes : {mFillVBOs, mEdgeVBOs}) {
        if (!meshes) {
            continue;
        }
        for (int i = 0; i < meshes->getCount(); ++i) {
            for (auto& entry : (*meshes)[i]) {
                if (gl && entry.second.vertexBuffer != 0) {
                    glDeleteBuffers(1, &entry.second.vertexBuffer);
                }
            }
            (*meshes)[i].clear();
        }
    }
    delete mFillVBOs;
    mFillVBOs = nullptr;
    delete mEdgeVBOs;
    mEdgeVBOs = nullptr;
    delete mBlockRedrawFlags;
    mBlockRedrawFlags = nullptr;
    delete mBlockGrid;
    mBlockGrid = nullptr;

    // Queued touches and finger owners point at the objects about to go.
    mTouchEvents.clear();
    mTouchOwners.clear();
    mDigFinger = -1;
    mCutting = false;
    _deleteObjects();
    mObjectEntries.clear();
    delete mEffectParticles;
    mEffectParticles = nullptr;
    delete mTopParticles;
    mTopParticles = nullptr;
    delete mRefractionParticles;
    mRefractionParticles = nullptr;
    delete mRibbons;
    mRibbons = nullptr;
    delete mFanRibbons;
    mFanRibbons = nullptr;

    mAlgaeDots.clear();
    mCoalDots.clear();
    mRegions.clear();
    mLevelProperties = Ostra::PropertyList();
    mHeatColors.clear();
    mCoalTextures.clear();
    mTiltEnabled = false;
    mQuorrelLevel = false;
    mWaterLost = false;
    mReactions.mWaterLost = false;
}

// ---- Fluids -----------------------------------------------------------------------------------

void World::_setupFluidCollisions()
{
    if (!mFluids) {
        return;
    }
    mReactions.mWaterTurnsIntoMud = mWaterTurnsIntoMud;
    mReactions.mBombCallback = mBombCallback;
    mReactions.mEffectParticles = mEffectParticles;
    // The contaminated-water blast is a bomb's on a smaller scale: the same
    // cut (chunks, the scrape or dig sound, uncovered collectibles) and push.
    mReactions.mClearTerrain = [this](Ostra::Vector2 const& centre, float radius) {
        std::vector<int> materials = mDiggableMaterials;
        materials.insert(materials.end(), {MT_ROCK, MT_ROCK_HIGHLIGHT, MT_ROCK_SHADOW});
        _clearMaterialInCapsule(centre, centre, radius, materials, false, true, true);
    };
    mReactions.mNotifyExplosion = [this](Ostra::Vector2 const& centre) {
        if (mGameState != nullptr) {
            mGameState->_notifyExplosion(centre, nullptr);
        }
    };
    mReactions.mApplyBombForce = [this](Ostra::Vector2 const& centre, float radius, float power) {
        _applyBombForce(centre, radius, power);
    };
    mReactions.registerWith(*mFluids);
}

void World::_exchangeWithReactions()
{
    mReactions.mWaterTurnsIntoMud = mWaterTurnsIntoMud;
    mReactions.mBombCallback = mBombCallback;
    mReactions.mEffectParticles = mEffectParticles;
    mWaterLost = mWaterLost || mReactions.mWaterLost;
    for (int f = 0; f < NUM_FLUID_TYPES && static_cast<size_t>(f) < mMixSoundVolumes.size(); ++f) {
        mMixSoundVolumes[static_cast<size_t>(f)] =
            std::max(mMixSoundVolumes[static_cast<size_t>(f)], mReactions.mMixSoundVolumes[f]);
        mReactions.mMixSoundVolumes[f] = 0.0f;
    }
}

void World::_clearTerrainInCircle(Ostra::Vector2 const& centre, float radius, std::vector<int> const& materials)
{
    if (!mGrid || !mMaterialGrid || !(radius > 0.0f) || !std::isfinite(centre.X) || !std::isfinite(centre.Y)) {
        return;
    }
    GridCell const a = mGrid->getCellForPos(centre - Ostra::Vector2(radius, radius));
    GridCell const b = mGrid->getCellForPos(centre + Ostra::Vector2(radius, radius));
    float const r2 = radius * radius;
    for (int row = std::min(a.y, b.y); row <= std::max(a.y, b.y); ++row) {
        for (int col = std::min(a.x, b.x); col <= std::max(a.x, b.x); ++col) {
            GridCell const cell(col, row);
            Ostra::Vector2 const d = mGrid->getCellPos(cell) - centre;
            MaterialInfo& info = mMaterialGrid->get(col, row);
            if (d.X * d.X + d.Y * d.Y > r2 ||
                std::find(materials.begin(), materials.end(), info.material) == materials.end()) {
                continue;
            }
            info.material = MT_EMPTY;
            info.reactionCounter = 0;
            info.collisionStatus = CS_EMPTY;
            _flagCellForRedraw(cell);
        }
    }
}

bool World::_insideGrid(GridCell const& cell) const
{
    return mGrid && mMaterialGrid && cell.x >= 0 && cell.y >= 0 && cell.x < mMaterialGrid->getWidth() &&
           cell.y < mMaterialGrid->getHeight();
}

// ---- Part two and completion ------------------------------------------------------------------

void World::loadLevelPart2()
{
    _initializeMaterialVBOs();
    mDiggableMaterials = {MT_DIRT};
    mHeatColors.push_back(Ostra::Color(255, 218, 148, 255));
    mHeatColors.push_back(Ostra::Color(255, 167, 0, 255));
    mHeatColors.push_back(Ostra::Color(150, 10, 0, 255));

    delete mEffectParticles;
    delete mTopParticles;
    delete mRefractionParticles;
    delete mRibbons;
    delete mFanRibbons;
    mEffectParticles = new Ostra::ParticleSet(kEffectParticleCount);
    mTopParticles = new Ostra::ParticleSet(kTopParticleCount);
    mRefractionParticles = new Ostra::ParticleSet(kRefractionParticleCount);
    mRibbons = new Ostra::RibbonParticleSet<10>(kRibbonCount);
    mFanRibbons = new Ostra::RibbonParticleSet<10>(kRibbonCount);
    // The ribbons' Verlet damping is kept in the set's spare value.
    mRibbons->mSpareFloat = 0.02f;
    mFanRibbons->mSpareFloat = -0.02f;
    mReactions.mEffectParticles = mEffectParticles;

    bool const deferLoad = !glContextIsCurrent();
    Ostra::TextureManager* textures = Ostra::TextureManager::getManager();
    auto texture = [&](std::string const& name) {
        return textures->getTexture(name, Ostra::SharedPtr<Ostra::Callback>(), Ostra::FileManager::PP_NO_TAGS,
                                    deferLoad);
    };
    std::vector<std::string> names;
    effectTexturePaths(names);
    mEffectTextures.clear();
    for (std::string const& name : names) {
        mEffectTextures.push_back(texture(name));
    }
    // The room textures follow the goal state's preset, known once every object has loaded (_objectsLoaded).

    mAlgaeGrowCurve = requestCurve("/Curves/zero_to_one_with_bounce.xml",
                                   mLoadLifeline->makeCallback(&World::_algaeGrowCurveLoaded));
    mRockingCurve =
        requestCurve("/Curves/rocking_curve.xml", mLoadLifeline->makeCallback(&World::_rockingCurveLoaded));
    if (mRockingCurve.get() != nullptr) {
        mRockingCurve->setPostLoop(1);
    }

    mTouchEvents.clear();
    mTouchOwners.clear();
    mCoalTextures.clear();
    for (int i = 0; i <= 4; ++i) {
        mCoalTextures.push_back(texture("/Textures/coal_" + std::to_string(i) + ".png"));
    }
    mFanRibbonTexture = texture("/Textures/particle_wind_ribbon_4.png");

    mPartTwoDone = true;
    _levelDoneLoadingCheck();
}

void World::_algaeGrowCurveLoaded(void* data)
{
    auto* p = static_cast<Ostra::CurveLoadedCallbackParameters*>(data);
    if (p && p->curve.get() != nullptr) {
        mAlgaeGrowCurve = p->curve;
    }
}

void World::_rockingCurveLoaded(void* data)
{
    auto* p = static_cast<Ostra::CurveLoadedCallbackParameters*>(data);
    if (p && p->curve.get() != nullptr) {
        p->curve->setPostLoop(1);
        mRockingCurve = p->curve;
    }
}

void World::_levelDoneLoadingCheck()
{
    // The meta read holds one count until it is done and part two must have
    // run, so the level cannot complete early; the flag makes it complete once
    // however late answers come.
    if (mPendingLoads != 0 || !mPartTwoDone || mLoadDoneReported) {
        return;
    }
    if (!mObjectsSettled) {
        mObjectsSettled = true;
        // Held while the room's own object may load at once, so its answer
        // cannot complete the level in the middle of this.
        ++mPendingLoads;
        _objectsLoaded();
        --mPendingLoads;
        if (mPendingLoads != 0) {
            return;  // the room's own object is loading; its answer checks again
        }
    }
    mLoadDoneReported = true;
    loadLevelDone();
    if (mLoadedCallback.get() != nullptr) {
        Ostra::SharedPtr<Ostra::Callback> done = mLoadedCallback;
        done->invoke(nullptr);
    }
}

void World::_objectsLoaded()
{
    // Parents, the goal spouts and the goal preset are known only from
    // loaded objects (their definitions carry them).
    _wireSpoutConnections();
    _setupObjectParents();
    _createRoomCharacter();
    if (!mGoalSpouts.empty()) {
        mGameState->init(mLevelGoalPreset, mGoalSpouts, mStarSeeds);
    } else {
        mGameState->init(GameState::SP_BOBBERS_ONLY, mGoalSpouts, mStarSeeds);
    }

    bool const deferLoad = !glContextIsCurrent();
    Ostra::TextureManager* textures = Ostra::TextureManager::getManager();
    bool const secondCharacter = mGameState->mPreset == GameState::SP_GRUMBO;
    mRoomTexture = textures->getTexture(secondCharacter ? "/Textures/Grumbo_Room.png" : "/Textures/room.png",
                                        Ostra::SharedPtr<Ostra::Callback>(), Ostra::FileManager::PP_NO_TAGS,
                                        deferLoad);
    mRoomOverlayTexture =
        textures->getTexture(secondCharacter ? "/Textures/Grumbo_Room_Overlay.png" : "/Textures/room_overlay.png",
                             Ostra::SharedPtr<Ostra::Callback>(), Ostra::FileManager::PP_NO_TAGS, deferLoad);
}

void World::loadLevelDone()
{
    rebuildPolygonsForGrid();
    if (!mLevelRequirements.empty()) {
        mGameState->setAdditionalRequirements(mLevelRequirements);
    }
}

}  // namespace Kessel
