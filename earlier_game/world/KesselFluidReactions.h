// Kessel::FluidReactions — what happens when two of the earlier game's fluids
// touch. The fluid step gathers one record per touching pair into the
// behaviour registered for the pair's types and hands the records over at the
// end of its density pass; the callbacks here act on them:
//
//   water / mud + contaminated water  -> becomes contaminated (A to B), water is lost
//   water / mud + lava                -> steam burst, water is lost (the heat exchange boils it)
//   contaminated water + lava         -> an explosion per record, the bomb callback once per list
//   mud + mud                         -> the drier takes on some of the wetter one's moisture
//   water + mud                       -> the mud is wetted (and, when water turns into mud, the water becomes mud)
//   steam + mud                       -> the mud is wetted
//
// The level world owns one, fills in its pointers and hooks, and calls
// registerWith() when it builds a level. Terrain, game state and forces are
// the world's: they are reached through the three hooks, each of which may be
// left empty (the step is then skipped). Records may name particles removed or
// converted earlier in the same list; those act on the slot as it now stands
// (a free slot is left alone). Main thread, inside Fluids::update.
#pragma once

#include "earlier_game/world/KesselFluids.h"

#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/Particles/ParticleSet.h"
#include "Ostra/Math/Vector2.h"

#include <functional>

namespace Kessel {

class FluidReactions {
public:
    static constexpr float kMixSoundVolume = 0.75f;  // fade value a reaction gives its fluid's mix sound

    FluidReactions();

    // Registers the eight pairs with their callbacks (bound to this object,
    // which must outlive `fluids`' use of them) and user values.
    void registerWith(Fluids& fluids);

    // The six callbacks; `records` is a std::vector<Fluids::FluidCollisionRecord>*.
    void _fluidCollisionCallback_AtoB(void* records);
    void _fluidCollisionCallbackWaterVsLava(void* records);
    void _fluidCollisionCallbackContaminatedVsLava(void* records);
    void _fluidCollisionCallbackMudVsMud(void* records);
    void _fluidCollisionCallbackWaterVsMud(void* records);
    void _fluidCollisionCallbackMoisten(void* records);

    // --- The world's side ----------------------------------------------------------

    Fluids* mFluids;                     // not owned; no reaction acts without it
    bool mWaterLost;                     // set once any water was lost
    float mMixSoundVolumes[KesselConstants::NUM_FLUID_TYPES];  // fade values, the world fades them
    Ostra::ParticleSet* mEffectParticles;  // not owned, may be null (no effects)
    Ostra::SharedPtr<Ostra::Callback> mBombCallback;  // invoked with a bool* (false: not a bomb object)
    bool mWaterTurnsIntoMud;
    // Clears the terrain in a circle as a blast does (the world's diggable
    // materials plus rock and its highlight and shadow).
    std::function<void(Ostra::Vector2 const& centre, float radius)> mClearTerrain;
    // Reports an explosion without an object to the goal state.
    std::function<void(Ostra::Vector2 const& centre)> mNotifyExplosion;
    // Pushes particles and objects away from the centre.
    std::function<void(Ostra::Vector2 const& centre, float radius, float power)> mApplyBombForce;

private:
    Ostra::FluidParticle* _live(ParticleDescription const& pd);
    void _emit(Ostra::Vector2 const& at, int texture, float sizeLow, float sizeHigh, float lifeLow, float lifeHigh,
               float sideways, float spin, float angle);
    void _splash(Ostra::Vector2 const& at);
    void _steamBurst(Ostra::Vector2 const& at);
    void _explosion(Ostra::Vector2 const& at);
};

}  // namespace Kessel
