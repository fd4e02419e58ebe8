// Decorative bubbles inside the fluids: released where fast particles of a
// bubbling fluid meet head-on, and every 22nd frame in crowded cells; they rise
// and wobble while inside fluid of their own kind and fade out quickly once
// they leave it. They never push the fluid particles.
//
// Random numbers come from the standard rand(), drawn in a fixed order per
// bubble (collision: chance, slot, size, lifetime; ambient: chance, offset,
// slot, size, lifetime) so that a seeded run repeats exactly.
#include "game/world/Fluids.h"

#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Tarrow {

namespace {

constexpr int kNeutralOozeKind = 2;
constexpr int kColdOozeKind = 3;
constexpr int kHotOozeKind = 4;

constexpr float kBubbleDamping = 0.05f;
// A bubble outside its own fluid keeps at most this much life, fading over it.
constexpr float kStrandedLifetime = 0.1f;
constexpr float kCollisionLifetimeBase = 0.4f;
constexpr float kCollisionLifetimeStep = 0.00011f;
constexpr float kAmbientLifetimeBase = 2.0f;
constexpr float kAmbientLifetimeStep = 0.0003f;
constexpr float kAmbientFade = 0.5f;
constexpr int kCrowdedCell = 3;  // particles of the dominant fluid a cell needs to bubble

// A value in [0, 1] in 10001 steps.
float randomUnit()
{
    return static_cast<float>(std::rand() % 10001) * 0.0001f;
}

// first + a random offset within [first, last]. One rand() is drawn whatever
// the range, so a bad range does not shift the numbers that follow; an empty
// range (last below first) gives `first` instead of dividing by zero.
int randomSlot(int first, int last)
{
    int const r = std::rand();
    int const span = last - first + 1;
    return span > 0 ? first + r % span : first;
}

}  // namespace

char const* const Fluids::kBubbleTextureFolder = "/Tarrow/Textures/";

char const* const Fluids::kBubbleTextureFiles[kBubbleTextureCount] = {
    "part_water_bubble_1.png",  "part_water_bubble_2.png",  "part_water_bubble_3.png",
    "part_steam_1.png",         "part_steam_2.png",         "part_steam_3.png",
    "part_steam_4.png",         "part_sludge_bubble_1.png", "part_sludge_bubble_2.png",
    "part_sludge_bubble_4.png", "part_sludge_bubble_5.png", "part_sludge_bubble_6.png",
    "part_cold_bubble_1.png",   "part_cold_bubble_2.png",   "part_cold_bubble_3.png",
    "part_cold_bubble_4.png",   "part_cold_bubble_5.png",   "part_hot_bubble_1.png",
    "part_hot_bubble_2.png",    "part_hot_bubble_3.png",    "part_hot_bubble_4.png",
    "part_hot_bubble_5.png",
};

int const Fluids::kBubbleTextureKindTable[kBubbleTextureCount] = {
    TC::FT_WATER,     TC::FT_WATER,     TC::FT_WATER,     TC::FT_STEAM,     TC::FT_STEAM,     TC::FT_STEAM,
    TC::FT_STEAM,     kNeutralOozeKind, kNeutralOozeKind, kNeutralOozeKind, kNeutralOozeKind, kNeutralOozeKind,
    kColdOozeKind,    kColdOozeKind,    kColdOozeKind,    kColdOozeKind,    kColdOozeKind,    kHotOozeKind,
    kHotOozeKind,     kHotOozeKind,     kHotOozeKind,     kHotOozeKind,
};

int Fluids::bubbleKindFor(int fluid, float temperature)
{
    if (fluid != TC::FT_BLACK_OOZE) {
        return fluid;
    }
    if (temperature < 0.0f) {
        return kColdOozeKind;
    }
    if (temperature > 0.0f) {
        return kHotOozeKind;
    }
    return kNeutralOozeKind;
}

void Fluids::_initParticles()
{
    mBubbles = new Ostra::ParticleSet(kMaxBubbles);
    mBubbles->mIntegrator.mDamping = kBubbleDamping;
    // The kind tables are plain indices: bubbles spawn and age before (or
    // without) any texture being loaded.
    mBubbleTextures.assign(kBubbleTextureCount, Ostra::SharedPtr<Ostra::Texture>());
    for (int i = 0; i < kBubbleTextureCount; ++i) {
        int const kind = kBubbleTextureKindTable[i];
        mBubbleTextureLists[kind].push_back(i);
        mBubbleTextureKinds[i] = kind;
    }
    mBubbleFrameCounter = 0;
}

void Fluids::_loadBubbleTextures()
{
    Ostra::TextureManager* manager = Ostra::TextureManager::getManager();
    for (int i = 0; i < kBubbleTextureCount; ++i) {
        mBubbleTextures[i] = manager->getTexture(std::string(kBubbleTextureFolder) + kBubbleTextureFiles[i],
                                                 Ostra::SharedPtr<Ostra::Callback>(),
                                                 Ostra::FileManager::PP_USE_TAGS, false);
    }
}

int Fluids::_bubbleTexture(int kind, int slot) const
{
    std::vector<int> const& list = mBubbleTextureLists[kind];
    // A tuned slot beyond the kind's list would pick another kind's picture
    // (or none): keep it inside the list.
    int const clamped = std::max(0, std::min(slot, static_cast<int>(list.size()) - 1));
    return list[clamped];
}

void Fluids::_collisionBubbles(ParticleDescription const& a, ParticleDescription const& b, float speedA,
                               float speedB)
{
    Ostra::FluidParticle const& A = mFluids[a.fluid].particles->mParticles[a.index];
    Ostra::FluidParticle const& B = mFluids[b.fluid].particles->mParticles[b.index];
    TC::FluidDescription const& desc = mFluids[a.fluid].description;

    float const threshold = desc.collisionBubbleSpeed;
    if (!(speedA > threshold || speedB > threshold)) {
        return;
    }
    // Only partners meeting head-on (or across) bubble, not a stream moving together.
    if (A.mVelocity.dot(B.mVelocity) > 0.0f) {
        return;
    }
    if (!(randomUnit() <= desc.collisionBubbleChance)) {
        return;
    }
    int const kind = bubbleKindFor(a.fluid, particleTemperature(A));
    int const texture = _bubbleTexture(kind, randomSlot(desc.collisionBubbleFirst, desc.collisionBubbleLast));
    float const k = 1.0f + randomUnit();
    Ostra::FluidParticle const& faster = speedA > speedB ? A : B;
    float const lifetime =
        kCollisionLifetimeBase + static_cast<float>(std::rand() % 10001) * kCollisionLifetimeStep;
    // A full set refuses the bubble (and says so in the log); it is skipped.
    int index = -1;
    // The previous position carries the faster particle's Verlet velocity.
    if (mBubbles->addParticle(1.0f, faster.mPosition, faster.mOldPosition, 0.0f, Ostra::Vector2(k, -k),
                              Ostra::Vector2::Zero, Ostra::Vector2::Zero, lifetime, 0.0f, texture, index)) {
        // It shrinks to nothing over its short life.
        mBubbles->mParticles[index].mEndSize = Ostra::Vector2::Zero;
    }
}

void Fluids::_updateBubbles(float dt)
{
    if (!mBubbles) {
        return;
    }
    _applyBubbleForces();
    if (mBubbleFrameCounter == 0) {
        _spawnAmbientBubbles(dt);
    }
    mBubbleFrameCounter = mBubbleFrameCounter >= kBubbleSpawnPeriod - 1 ? 0 : mBubbleFrameCounter + 1;
    mBubbles->updateParticles(dt);
}

void Fluids::_applyBubbleForces()
{
    int const columns = mGrid->columns;
    int const last = mBubbles->getLastIndexToVisit();
    for (int i = 0; i <= last; ++i) {
        Ostra::Particle& bubble = mBubbles->mParticles[i];
        if (!bubble.mAlive) {
            continue;
        }
        GridCell const cell = mGrid->getCellForPos(bubble.mPosition);
        std::vector<ParticleDescription> const& list = (*mCellParticles)[cell.x + cell.y * columns];

        bool present[kBubbleKindCount] = {false, false, false, false, false};
        Ostra::Vector2 velocitySum = Ostra::Vector2::Zero;
        int firstFluid = TC::FT_WATER;
        bool first = true;
        for (ParticleDescription const& handle : list) {
            Ostra::FluidParticle const& p = mFluids[handle.fluid].particles->mParticles[handle.index];
            present[bubbleKindFor(handle.fluid, particleTemperature(p))] = true;
            velocitySum += p.mVelocity;
            if (first) {
                firstFluid = handle.fluid;
                first = false;
            }
        }

        std::map<int, int>::const_iterator kind = mBubbleTextureKinds.find(bubble.mTextureIndex);
        bool const inOwnFluid = !list.empty() && kind != mBubbleTextureKinds.end() && present[kind->second];
        if (!inOwnFluid && bubble.mLifetime > kStrandedLifetime) {
            bubble.mLifetime = kStrandedLifetime;
            bubble.mFadeOutTime = kStrandedLifetime;
        }

        // Carried along by the fluid around it; floating ones also rise and sway.
        Ostra::Vector2 force = velocitySum * 0.5f;
        if (bubble.mFlag) {
            TC::FluidDescription const& desc = TC::FluidDescriptions[firstFluid];
            force.X += desc.bubbleWobble * std::sin(2.0f * bubble.mLifetime);
            force.Y += desc.bubbleRiseForce;
        }
        bubble.mForce += force;
    }
}

void Fluids::_spawnAmbientBubbles(float dt)
{
    int const columns = mGrid->columns;
    int const rows = mGrid->rows;
    Ostra::Vector2 const halfCell(mGrid->cellWidthAbs / 2.0f, mGrid->cellHeightAbs / 2.0f);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            std::vector<ParticleDescription> const& list = (*mCellParticles)[column + row * columns];
            if (list.empty()) {
                continue;
            }
            int counts[TC::NUM_FLUID_TYPES] = {0, 0, 0};
            float temperatureSum = 0.0f;
            Ostra::Vector2 velocitySum = Ostra::Vector2::Zero;
            int total = 0;
            for (ParticleDescription const& handle : list) {
                Ostra::FluidParticle const& p = mFluids[handle.fluid].particles->mParticles[handle.index];
                ++counts[handle.fluid];
                temperatureSum += particleTemperature(p);
                velocitySum += p.mVelocity;
                ++total;
            }

            int dominant = TC::FT_STEAM;
            if (counts[TC::FT_BLACK_OOZE] >= std::max(counts[TC::FT_STEAM], counts[TC::FT_WATER])) {
                dominant = TC::FT_BLACK_OOZE;
            } else if (counts[TC::FT_WATER] >= counts[TC::FT_STEAM]) {
                dominant = TC::FT_WATER;
            }
            if (counts[dominant] < kCrowdedCell) {
                continue;
            }
            TC::FluidDescription const& desc = TC::FluidDescriptions[dominant];
            if (!(randomUnit() < desc.ambientBubbleChance)) {
                continue;
            }

            float const offset = static_cast<float>(std::rand() % 3 - 1);
            Ostra::Vector2 const position = mGrid->getCellPos(GridCell(column, row)) + halfCell * offset;
            int const kind = bubbleKindFor(dominant, temperatureSum / static_cast<float>(total));
            int const texture = _bubbleTexture(kind, randomSlot(desc.ambientBubbleFirst, desc.ambientBubbleLast));
            // It starts with the cell's mean velocity, twice over.
            Ostra::Vector2 const previous = position - (velocitySum / static_cast<float>(total)) * dt * 2.0f;
            float const size =
                desc.ambientBubbleSizeMin + (desc.ambientBubbleSizeMax - desc.ambientBubbleSizeMin) * randomUnit();
            float const lifetime =
                kAmbientLifetimeBase + static_cast<float>(std::rand() % 10001) * kAmbientLifetimeStep;
            int index = -1;
            if (mBubbles->addParticle(1.0f, position, previous, 0.0f, Ostra::Vector2(size, -size),
                                      Ostra::Vector2::Zero, Ostra::Vector2::Zero, lifetime, 0.0f, texture, index)) {
                Ostra::Particle& bubble = mBubbles->mParticles[index];
                bubble.mFadeOutTime = kAmbientFade;
                bubble.mFadeInTime = kAmbientFade;
                bubble.mFlag = desc.bubblesFloat;
            }
        }
    }
}

void Fluids::_drawBubbles(Ostra::SpriteBatch& batch)
{
    Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (!mBubbles) {
        return;
    }
    // A picture that did not load has no GL texture to bind: its bubbles are skipped.
    mBubbleDrawTextures.resize(mBubbleTextures.size());
    for (size_t i = 0; i < mBubbleTextures.size(); ++i) {
        Ostra::SharedPtr<Ostra::Texture> const& texture = mBubbleTextures[i];
        mBubbleDrawTextures[i] =
            texture.get() && texture->isLoaded() ? texture : Ostra::SharedPtr<Ostra::Texture>();
    }
    batch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    mBubbles->drawParticles(batch, mBubbleDrawTextures, Ostra::Color::White, 0);
    batch.flush();
}

}  // namespace Tarrow
