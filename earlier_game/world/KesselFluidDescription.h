// KesselConstants::FluidDescription — the fixed parameter record of each of the
// earlier game's five fluids, the five records themselves and the two helpers
// that read fluid names from level data.
//
// FluidDescriptions is a plain global filled by static initialisation with the
// game's values; only the three textures change later (the fluid-texture loader
// assigns them). Everything else is read-only in practice. Copying a record
// copies every field and shares the textures. Main thread only.
#pragma once

#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Math/Color.h"

#include <cstdint>
#include <string>

namespace KesselConstants {

// A fluid of the earlier game; the number indexes every per-fluid table.
enum FluidType : int {
    FT_STEAM = 0,
    FT_WATER = 1,
    FT_MUD = 2,
    FT_CONTAMINATED_WATER = 3,
    FT_LAVA = 4,  // also called ooze in level data
};

// Number of fluids (size of every per-fluid table).
inline constexpr int NUM_FLUID_TYPES = 5;

struct FluidDescription {
    int type = FT_WATER;                          // the FluidType this record describes
    Ostra::SharedPtr<Ostra::Texture> colorTexture;    // base particle layer
    Ostra::SharedPtr<Ostra::Texture> overlayTexture;  // draw-mode-2 fluids and the overlay layer
    Ostra::SharedPtr<Ostra::Texture> alphaTexture;    // carried with the record
    Ostra::Color lowDensityColor;                 // base colour at low density
    Ostra::Color highDensityColor;                // base colour at high density
    Ostra::Color overlayLowDensityColor;
    Ostra::Color overlayHighDensityColor;
    Ostra::Color dryColor;                        // approached as dryness rises
    uint8_t percentValue = 0;                     // 0..100, carried only
    float colorDensityLow = 0.0f;                 // density range of the colour ramp
    float colorDensityHigh = 0.0f;
    float minParticleSize = 0.0f;                 // draw size at low density; a new particle's size
    float maxParticleSize = 0.0f;                 // draw size at high density
    float overlaySizeLow = 0.0f;                  // overlay sprite size range
    float overlaySizeHigh = 0.0f;
    float interactionRadius = 0.0f;               // used by objects pushing particles apart
    float interactionRadiusSquared = 0.0f;        // bounds the pair search
    float gravityScale = 0.0f;                    // negative rises
    float particleMass = 0.0f;                    // mass of new particles
    float stiffness = 0.0f;                       // pressure constants
    float nearStiffness = 0.0f;
    float restDensity = 0.0f;
    float wetViscosity = 0.0f;                    // viscosity at dryness 0
    float dryViscosity = 0.0f;                    // viscosity at dryness 1
    float heatExchangeRate = 0.0f;                // share of a heat difference exchanged per touching pair and step
    float dryingRate = 0.0f;                      // dryness gained per second
    float moistureSpreadRate = 0.0f;              // share of a dryness difference passed between touching mud
    int settleMaterial = 0;                       // material a fully dry particle becomes on terrain
    float freezeHeat = 0.0f;                      // the world removes a particle cooler than this
    int auxiliaryValue = 0;                       // carried only
    float boilHeat = 0.0f;                        // a particle at or above this boils
    int boilFluidType = -1;                       // fluid a boiling particle becomes; negative removes it
    float initialHeat = 0.0f;                     // heat of particles made by levels, spouts and balloons
    int drawMode = 0;                             // 0 base pass, 1 base pass plus overlay layer, 2 after refraction
    float orphanDensity = 0.0f;                   // isolation rule; values above 999 switch it off
    float orphanSpeedSquared = 0.0f;
    float orphanLifetime = 0.0f;
    bool collidesWithSameFluid = false;           // same-fluid pairs may make reaction records
    bool collidesAtAnyDistance = false;           // records within the interaction radius, not only the collision distance
    uint8_t collisionLayers = 1;                  // terrain layers: 1 terrain, 2 algae, 3 both
};

// The five records, indexed by FluidType.
extern FluidDescription FluidDescriptions[NUM_FLUID_TYPES];

// The fluid a level-data name stands for, case-insensitively: "water" 1,
// "contaminatedwater" 3, "lava" and "ooze" 4, "steam" 0, "mud", "wetmud" and
// "drymud" 2; any other name (the empty one too) is water.
int stringToFluidType(std::string const& name);

// The starting dryness a level-data name gives: 1 for "drymud" in any case, else 0.
float stringToDryness(std::string const& name);

}  // namespace KesselConstants
