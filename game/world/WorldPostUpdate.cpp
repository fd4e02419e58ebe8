// What moves once per drawn frame rather than per fixed step (the hero, the
// rays' crossings, the fans' ribbons, ice sparkles), the rebuild of the terrain
// dug this frame, and the World's answer to a lost graphics context.
#include "game/world/World.h"

#include "game/objects/InteractiveObject.h"
#include "game/objects/TemperatureRay.h"

#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Utilities/Logger.h"
#include "Platform/GLContext.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace Tarrow {

namespace {

constexpr float kSparklePeriod = 0.25f;          // seconds between sparkle rolls
constexpr float kSparkleChancePerCell = 0.005f;
constexpr float kSparkleMinChance = 0.05f;
constexpr float kSparkleFadeOut = 1.2f;          // nearly the sparkle's whole life
constexpr int kFirstSparkleTexture = 68;         // three sparkle pictures follow
constexpr float kRibbonWaveFrequency = 15.0f;
constexpr float kRibbonWaveAmplitude = 0.035f;
constexpr float kRibbonCurlGrowth = 1.175f;      // the curl tightens by 17.5 % a frame

// The trail moves on by one point and the head takes the current position.
void shiftTrail(Ostra::RibbonParticle<10>& p)
{
    for (int k = 9; k > 0; --k) {
        p.mTrail[k] = p.mTrail[k - 1];
    }
    p.mTrail[0] = p.mPosition;
}

// Turns the particle's Verlet motion by `angle` radians (the previous position is rewritten).
void turnMotion(Ostra::RibbonParticle<10>& p, float angle)
{
    Ostra::Vector2 const v = p.mPosition - p.mOldPosition;
    float const c = std::cos(angle);
    float const s = std::sin(angle);
    Ostra::Vector2 const turned(v.X * c - v.Y * s, v.X * s + v.Y * c);
    p.mOldPosition = p.mPosition - turned;
}

bool glContextIsCurrent()
{
    return glGetString(GL_VERSION) != nullptr;
}

}  // namespace

void World::postUpdate(float dt)
{
    if (mHeroActor) {
        mHeroActor->update(dt);
    }
    // A crossing may end beams in an explosion; objects it kills are only
    // marked, but the list is read by index in case anything is appended.
    for (size_t i = 0; i < mObjects.size(); ++i) {
        InteractiveObject* object = mObjects[i];
        if (object && object->mType == KIND_TEMPERATURE_RAY) {
            if (auto* ray = dynamic_cast<TemperatureRay*>(object)) {
                ray->rayIntersectCheck();
            }
        }
    }
    // The ribbon sets' step divides by the frame time: a still frame would
    // turn every ribbon's position into not-a-number.
    if (dt > 0.0f && std::isfinite(dt)) {
        _updateWindRibbons(dt);
    }
    _updateIceSparkles(dt);
    mLastFrameTime = dt;

    // The flags stay set: the next frame's start clears them (preUpdate).
    createPolygonsForGrid();
}

void World::_updateWindRibbons(float dt)
{
    // The first set curls once half its life is spent, the second waves all its life.
    for (int which = 0; which < 2; ++which) {
        Ostra::RibbonParticleSet<10>* set = mWindRibbons[which];
        if (!set) {
            continue;
        }
        set->updateParticles(dt);
        if (set->mLiveCount <= 0) {
            continue;
        }
        for (int i = 0; i <= set->getLastIndexToVisit(); ++i) {
            Ostra::RibbonParticle<10>& p = set->mParticles[static_cast<size_t>(i)];
            if (!p.mAlive) {
                continue;
            }
            shiftTrail(p);
            float const life = p.mLifetime;
            float const wave = std::sin(kRibbonWaveFrequency * life) * kRibbonWaveAmplitude;
            if (which == 1) {
                turnMotion(p, wave);
                continue;
            }
            float const half = p.mTotalLifetime * 0.5f;
            if (life <= half && half < life + dt) {
                float curl = 0.15f + static_cast<float>(std::rand() % 10001) * 0.0000075f;
                if (ribbonCurlMode(p) == 0) {
                    curl = -curl;
                }
                ribbonCurlAngle(p) = curl;
            }
            float const angle = life > half ? wave : ribbonCurlAngle(p) * kRibbonCurlGrowth;
            ribbonCurlAngle(p) = angle;
            turnMotion(p, angle);
        }
    }
}

void World::_updateIceSparkles(float dt)
{
    if (mIceCells.empty()) {
        return;
    }
    mSparkleTimer -= dt;
    if (mSparkleTimer >= 0.0f) {
        return;
    }
    mSparkleTimer = kSparklePeriod;

    int const count = static_cast<int>(mIceCells.size());
    float threshold = static_cast<float>(count) * kSparkleChancePerCell;
    threshold = std::min(1.0f, std::max(kSparkleMinChance, threshold));
    if (static_cast<float>(std::rand() % 10001) * 0.0001f >= threshold) {
        return;
    }
    auto cell = mIceCells.begin();
    std::advance(cell, std::rand() % count);
    if (!mGrid) {
        return;
    }
    Ostra::Vector2 const at = mGrid->getCellPos(cell->first);
    float const rotation = static_cast<float>(std::rand() % 10001) * 0.036f;
    float const lifetime = 1.0f + static_cast<float>(std::rand() % 10001) * 0.00003f;
    float const spin = static_cast<float>(std::rand() % 10001) * 0.0006f - 3.0f;
    int const image = kFirstSparkleTexture + std::rand() % 3;
    int index = -1;
    if (_addEffect(mGlowParticles, 1.0f, at, at, rotation, Ostra::Vector2(4.0f, -4.0f), lifetime, spin, image,
                   &index)) {
        Ostra::Particle& sparkle = mGlowParticles->mParticles[static_cast<size_t>(index)];
        sparkle.mFlag = false;  // the effect gravity flag: sparkles hang where they appear
        sparkle.mFadeOutTime = kSparkleFadeOut;
    }
}

// ---- Graphics context ----------------------------------------------------------------

int World::rockTargetSide(int cells)
{
    long const wanted = 4L * std::max(cells, 0);
    int side = 2;
    while (side < wanted && side < 1024) {
        side <<= 1;
    }
    return side;
}

void World::_setupRenderTextureBuffer()
{
    mRockRTT = Ostra::SharedPtr<Ostra::RenderTexture2D>();
    if (!mMaterialGrid || !glContextIsCurrent()) {
        return;
    }
    if (!Ostra::GraphicsGL::getExtensions()->framebufferObject || !Platform::oes().hasFramebufferObject()) {
        Ostra::Logger::printf("ZKT", Ostra::Logger::SV_WARN, "World: no render targets, terrain drawn without shadows\n");
        return;
    }
    unsigned const width = static_cast<unsigned>(rockTargetSide(mMaterialGrid->getWidth()));
    unsigned const height = static_cast<unsigned>(rockTargetSide(mMaterialGrid->getHeight()));
    Ostra::SharedPtr<Ostra::RenderTexture2D> target =
        Ostra::createRenderTexture2D(width, height, Ostra::RenderTexture2D::BF_RGBA4444);
    if (!target->isComplete()) {
        Ostra::Logger::printf("ZKT", Ostra::Logger::SV_WARN, "World: rock target incomplete, drawn without shadows\n");
        return;
    }
    Ostra::TextureSettings settings;
    settings.applyNeeded = true;
    settings.alphaScale = 1.0f;
    settings.colorspace = Ostra::TIMC_R8G8B8A8;
    settings.minFilter = GL_LINEAR;
    settings.magFilter = GL_LINEAR;
    settings.wrapU = GL_CLAMP_TO_EDGE;
    settings.wrapV = GL_CLAMP_TO_EDGE;
    target->setSettings(settings);
    mRockRTT = target;
}

void World::recreateGraphicsContext()
{
    Ostra::Logger::printf("ZKT", Ostra::Logger::SV_DEBUG, "World::recreateGraphicsContext()");
    if (mRockRTT.get()) {
        mRockRTT->invalidate();
    }
    for (TerrainCache* cache : {&mScreenTerrain, &mLevelTerrain}) {
        if (cache->target.get()) {
            cache->target->invalidate();
        }
        *cache = TerrainCache();
    }
    mTerrainLastView = TerrainCacheKey();
    // The old buffer names died with the old context: the records are replaced, not deleted.
    _initializeMaterialVBOs();
    _setupRenderTextureBuffer();
    rebuildPolygonsForGrid();
    if (mFluids) {
        mFluids->recreateGraphicsContext();
        _attachFluidCallbacks();
    }
    mRockRTTDirty = true;
}

}  // namespace Tarrow
