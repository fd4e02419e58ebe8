/*
 * Builds the table of five fluid records from parallel columns, one array per property with one
 * entry per fluid, and turns level-data names into a fluid and a starting dryness. The table is
 * filled during static initialisation, so another unit's static initialiser cannot count on
 * finding it ready. The two name functions lower-case their input the same way and answer separate
 * halves of one question: DryMud gives fluid 2 from one and dryness 1 from the other.
 */
#include "earlier_game/world/KesselFluidDescription.h"

#include <algorithm>
#include <cctype>

namespace KesselConstants {

namespace {

using Ostra::Color;

// The columns of the table, in FluidType order: steam, water, mud, contaminated water, lava.
FluidDescription makeDescription(int t)
{
    // Function-local statics are ready at the first call, even though that call comes during
    // static initialisation. The arrays take their size from their entries and t is not checked,
    // so a column short of an entry would be read past its end.
    static Color const lowColor[] = {Color(180, 180, 180, 255), Color(40, 252, 255, 255), Color(184, 33, 12, 255),
                                     Color(210, 150, 254, 255), Color(199, 243, 49, 255)};
    static Color const highColor[] = {Color(200, 200, 200, 255), Color(0, 175, 205, 255), Color(184, 33, 12, 255),
                                      Color(160, 67, 241, 255), Color(156, 201, 0, 255)};
    static Color const overlayLow[] = {Color(80, 80, 80, 80), Color(255, 255, 255, 255), Color(13, 82, 70, 200),
                                       Color(115, 54, 125, 200), Color(255, 255, 255, 255)};
    static Color const overlayHigh[] = {Color(100, 100, 100, 100), Color(255, 255, 255, 255), Color(13, 82, 70, 200),
                                        Color(115, 54, 125, 200), Color(255, 255, 255, 255)};
    static Color const dry[] = {Color(100, 100, 100, 255), Color(100, 100, 100, 255), Color(240, 177, 121, 255),
                                Color(240, 177, 121, 255), Color(100, 100, 100, 255)};
    static uint8_t const percent[] = {100, 100, 0, 80, 0};
    static float const colorLow[] = {0.2f, 0.2f, 0.9f, 0.9f, 0.9f};
    static float const colorHigh[] = {0.8f, 0.8f, 1.3f, 1.3f, 1.3f};
    static float const minSize[] = {5.0f, 1.6f, 1.6f, 1.6f, 1.6f};
    static float const maxSize[] = {6.5f, 6.0f, 6.0f, 6.0f, 6.0f};
    static float const overlaySizeLow[] = {2.0f, 1.6f, 0.5f, 1.6f, 1.6f};
    static float const overlaySizeHigh[] = {3.0f, 1.6f, 1.0f, 2.5f, 1.6f};
    static float const gravityScale[] = {-0.8f, 1.0f, 1.0f, 1.0f, 1.0f};
    static float const mass[] = {0.25f, 1.0f, 1.0f, 1.0f, 1.0f};
    static float const stiffness[] = {1.0f, 3.0f, 3.0f, 3.0f, 9.0f};
    static float const nearStiffness[] = {100.0f, 1000.0f, 1000.0f, 1000.0f, 1500.0f};
    static float const restDensity[] = {1.0f, 16.0f, 16.0f, 16.0f, 36.0f};
    static float const wetViscosity[] = {0.4f, 0.2f, 0.6f, 0.2f, 0.6f};
    static float const dryViscosity[] = {0.4f, 0.2f, 0.4f, 0.2f, 0.6f};
    static float const heatExchange[] = {0.1f, 0.3f, 0.1f, 0.1f, 0.003f};
    static float const drying[] = {0.0f, 0.0f, 0.1f, 0.0f, 0.0f};
    static float const moisture[] = {1.0f, 1.0f, 0.05f, 1.0f, 1.0f};
    // Mud alone has a drying rate and a settle material: at 0.1 per second a wet particle reaches
    // dryness 1 in ten seconds by itself, and on terrain it then becomes material 1, dirt.
    static int const settle[] = {0, 0, 1, 0, 0};
    static float const freeze[] = {30.0f, 30.0f, 30.0f, 30.0f, 3500.0f};
    static int const auxiliary[] = {9, 0, 0, 0, 0};
    static float const boil[] = {300.0f, 300.0f, 300.0f, 9999.9f, 10000.0f};
    // Must lie between the freeze and boil values of the same column, or new particles would be
    // lost at once: lava starts at 4000, between 3500 and 10000.
    static float const initialHeat[] = {60.0f, 60.0f, 60.0f, 60.0f, 4000.0f};
    static int const drawMode[] = {1, 0, 2, 1, 2};
    // The isolation rule is live for the last two columns, contaminated water and lava. The speed
    // column holds squares, so 0.75 means a speed of about 0.87.
    static float const orphanDensity[] = {9999999.0f, 9999999.0f, 9999999.0f, 0.25f, 0.5f};
    static float const orphanSpeed[] = {9999999.0f, 9999999.0f, 9999999.0f, 0.75f, 0.8f};
    static float const orphanLife[] = {9999999.0f, 9999999.0f, 9999999.0f, 3.0f, 3.0f};
    static bool const sameFluid[] = {false, false, true, false, false};
    static bool const anyDistance[] = {false, false, true, false, false};
    static uint8_t const layers[] = {1, 1, 3, 1, 1};

    FluidDescription d;
    d.type = t;
    d.lowDensityColor = lowColor[t];
    d.highDensityColor = highColor[t];
    d.overlayLowDensityColor = overlayLow[t];
    d.overlayHighDensityColor = overlayHigh[t];
    d.dryColor = dry[t];
    d.percentValue = percent[t];
    d.colorDensityLow = colorLow[t];
    d.colorDensityHigh = colorHigh[t];
    d.minParticleSize = minSize[t];
    d.maxParticleSize = maxSize[t];
    d.overlaySizeLow = overlaySizeLow[t];
    d.overlaySizeHigh = overlaySizeHigh[t];
    // The square is written out by hand, 2.5 x 2.5 = 6.25, so both lines must change together.
    d.interactionRadius = 2.5f;
    d.interactionRadiusSquared = 6.25f;
    d.gravityScale = gravityScale[t];
    d.particleMass = mass[t];
    d.stiffness = stiffness[t];
    d.nearStiffness = nearStiffness[t];
    d.restDensity = restDensity[t];
    d.wetViscosity = wetViscosity[t];
    d.dryViscosity = dryViscosity[t];
    d.heatExchangeRate = heatExchange[t];
    d.dryingRate = drying[t];
    d.moistureSpreadRate = moisture[t];
    d.settleMaterial = settle[t];
    d.freezeHeat = freeze[t];
    d.auxiliaryValue = auxiliary[t];
    d.boilHeat = boil[t];
    // Negative for each fluid, so a boiling particle is removed; water that reaches 300 does not
    // become steam.
    d.boilFluidType = -1;
    d.initialHeat = initialHeat[t];
    d.drawMode = drawMode[t];
    d.orphanDensity = orphanDensity[t];
    d.orphanSpeedSquared = orphanSpeed[t];
    d.orphanLifetime = orphanLife[t];
    d.collidesWithSameFluid = sameFluid[t];
    d.collidesAtAnyDistance = anyDistance[t];
    d.collisionLayers = layers[t];
    return d;
}

std::string lowerCase(std::string text)
{
    // tolower is undefined for negative values other than EOF, which a plain char can hold for
    // bytes above 127, hence the unsigned char parameter.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

FluidDescription FluidDescriptions[NUM_FLUID_TYPES] = {makeDescription(FT_STEAM), makeDescription(FT_WATER),
                                                       makeDescription(FT_MUD),
                                                       makeDescription(FT_CONTAMINATED_WATER),
                                                       makeDescription(FT_LAVA)};

// Compares whole names without trimming, so a misspelt name or one with a stray space silently
// yields water.
int stringToFluidType(std::string const& name)
{
    std::string const n = lowerCase(name);
    if (n == "water") {
        return FT_WATER;
    }
    if (n == "contaminatedwater") {
        return FT_CONTAMINATED_WATER;
    }
    if (n == "lava" || n == "ooze") {
        return FT_LAVA;
    }
    if (n == "steam") {
        return FT_STEAM;
    }
    if (n == "mud" || n == "wetmud" || n == "drymud") {
        return FT_MUD;
    }
    return FT_WATER;
}

float stringToDryness(std::string const& name)
{
    return lowerCase(name) == "drymud" ? 1.0f : 0.0f;
}

}  // namespace KesselConstants
