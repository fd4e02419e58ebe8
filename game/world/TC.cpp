/*
 * Fills the tables and vectors that the rest of the game reads by index or by name. One builder
 * per fluid kind returns a complete parameter record by value, and the three results become the
 * fluid table during static initialisation. Textures are not set here, so each record starts with
 * empty handles. The two functions at the end convert between text and the enums and touch none of
 * the tables.
 */
#include "game/world/TC.h"

#include "Ostra/Utilities/StringHelper.h"

namespace TC {

namespace {

// Alpha is fixed at 255, so each colour built here is fully opaque.
Ostra::Color rgb(int r, int g, int b) { return Ostra::Color(r, g, b, 255); }

// Orphan thresholds far above 999 switch orphan removal off.
constexpr float ORPHANS_OFF = 9999999.0f;

FluidDescription makeSteam()
{
    FluidDescription d;
    d.type = FT_STEAM;
    d.innerColor = rgb(200, 214, 221);
    d.outlineColor = rgb(170, 187, 197);
    // Colour mode 0 takes the colour from density, so the temperature colours are only
    // placeholders here.
    d.hotInnerColor = d.hotOutlineColor = rgb(0, 0, 0);
    d.coldInnerColor = d.coldOutlineColor = rgb(0, 0, 0);
    d.colorDensityLow = 0.2f;
    d.colorDensityHigh = 0.8f;
    d.sizeLowDensity = 3.0f;
    d.sizeHighDensity = 4.5f;
    d.h = 2.5f;
    // Must stay the square of h (2.5 * 2.5 = 6.25), because nothing derives it; change both
    // together.
    d.hSquared = 6.25f;
    // The negative sign reverses gravity for this fluid: a pull of -10 becomes -10 * -0.65 = 6.5,
    // so steam rises.
    d.gravityFactor = -0.65f;
    d.mass = 0.25f;
    d.stiffness = 1.0f;
    d.nearStiffness = 100.0f;
    d.restDensity = 1.0f;
    d.viscosity = 0.4f;
    d.colorMode = 0;
    d.orphanDensity = d.orphanSpeedSquared = d.orphanTime = ORPHANS_OFF;
    d.collisionBubbles = false;
    d.collisionBubbleSpeed = 0.0f;
    d.collisionBubbleChance = 0.0f;
    d.collisionBubbleFirst = 0;
    d.collisionBubbleLast = 0;
    d.ambientBubbles = false;
    d.ambientBubbleSizeMin = 0.0f;
    d.ambientBubbleSizeMax = 0.0f;
    d.ambientBubbleChance = 0.0f;
    d.bubblesFloat = true;
    d.bubbleRiseForce = 0.0f;
    d.bubbleWobble = 0.0f;
    d.ambientBubbleFirst = 0;
    d.ambientBubbleLast = 0;
    return d;
}

FluidDescription makeWater()
{
    FluidDescription d;
    d.type = FT_WATER;
    d.innerColor = rgb(49, 150, 168);
    d.outlineColor = rgb(131, 209, 221);
    d.hotInnerColor = d.hotOutlineColor = rgb(0, 0, 0);
    d.coldInnerColor = d.coldOutlineColor = rgb(0, 0, 0);
    d.colorDensityLow = 0.5f;
    d.colorDensityHigh = 3.0f;
    d.sizeLowDensity = 0.2f;
    d.sizeHighDensity = 4.0f;
    d.h = 2.5f;
    d.hSquared = 6.25f;
    d.gravityFactor = 1.0f;
    d.mass = 1.0f;
    d.stiffness = 3.0f;
    d.nearStiffness = 1000.0f;
    d.restDensity = 16.0f;
    d.viscosity = 0.2f;
    d.colorMode = 0;
    d.orphanDensity = d.orphanSpeedSquared = d.orphanTime = ORPHANS_OFF;
    d.collisionBubbles = true;
    d.collisionBubbleSpeed = 6.0f;
    d.collisionBubbleChance = 0.1f;
    d.collisionBubbleFirst = 0;
    // Slot ranges are inclusive, so collision bubbles use slots 0 to 2, while ambient ones below
    // use only 1 and 2.
    d.collisionBubbleLast = 2;
    d.ambientBubbles = true;
    d.ambientBubbleSizeMin = 0.6f;
    d.ambientBubbleSizeMax = 2.0f;
    d.ambientBubbleChance = 0.04f;
    d.bubblesFloat = true;
    d.bubbleRiseForce = 8.0f;
    d.bubbleWobble = 6.0f;
    d.ambientBubbleFirst = 1;
    d.ambientBubbleLast = 2;
    return d;
}

FluidDescription makeBlackOoze()
{
    FluidDescription d;
    d.type = FT_BLACK_OOZE;
    d.innerColor = rgb(34, 21, 47);
    d.outlineColor = rgb(133, 85, 185);
    d.hotInnerColor = rgb(253, 108, 1);
    d.hotOutlineColor = rgb(250, 201, 2);
    d.coldInnerColor = rgb(75, 117, 253);
    d.coldOutlineColor = rgb(58, 170, 254);
    d.colorDensityLow = 0.9f;
    d.colorDensityHigh = 1.3f;
    d.sizeLowDensity = 0.8f;
    d.sizeHighDensity = 2.5f;
    d.h = 2.5f;
    d.hSquared = 6.25f;
    d.gravityFactor = 1.0f;
    d.mass = 10.0f;
    d.stiffness = 9.0f;
    d.nearStiffness = 1000.0f;
    d.restDensity = 36.0f;
    d.viscosity = 0.6f;
    // Mode 1 colours particles by temperature, which is why this record needs real hot and cold
    // colours.
    d.colorMode = 1;
    // Both limits must hold: density at most 0.5 and squared speed at most 0.8, a speed of about
    // 0.89. Such a particle then lasts 3 seconds.
    d.orphanDensity = 0.5f;
    d.orphanSpeedSquared = 0.8f;
    d.orphanTime = 3.0f;
    d.collisionBubbles = true;
    d.collisionBubbleSpeed = 6.0f;
    d.collisionBubbleChance = 0.1f;
    d.collisionBubbleFirst = 0;
    d.collisionBubbleLast = 1;
    d.ambientBubbles = true;
    d.ambientBubbleSizeMin = 1.2f;
    d.ambientBubbleSizeMax = 2.5f;
    d.ambientBubbleChance = 0.06f;
    d.bubblesFloat = true;
    // With no rise force, floating ooze bubbles get only the sideways wobble.
    d.bubbleRiseForce = 0.0f;
    d.bubbleWobble = 2.0f;
    d.ambientBubbleFirst = 2;
    d.ambientBubbleLast = 4;
    return d;
}

}  // namespace

// The order must follow FluidType, since the enum value is the index. The builders run during
// static initialisation, so static initialisers in other source files must not rely on these
// records.
FluidDescription FluidDescriptions[NUM_FLUID_TYPES] = {makeSteam(), makeWater(), makeBlackOoze()};

// Position carries the meaning: entries 0 to 6 match MaterialType and 7 to 11 are particle kinds,
// so reordering changes what a pixel creates.
Ostra::Color LevelEditorPalette[NumColorsInLevelEditorPalette] = {
    rgb(255, 255, 255),  // empty
    rgb(112, 91, 49),    // dirt
    rgb(71, 71, 71),     // rock
    rgb(64, 208, 255),   // ice
    rgb(25, 139, 38),    // algae
    rgb(178, 8, 21),     // coal
    rgb(255, 234, 0),    // invisible wall
    rgb(43, 33, 254),    // water particle
    rgb(0, 3, 143),      // steam particle
    rgb(20, 20, 20),     // black-ooze particle
    rgb(126, 44, 0),     // hot black-ooze particle
    rgb(27, 72, 88),     // cold black-ooze particle
};

Ostra::Vector2 GRAVITY(-10.0f, -10.0f);
const Ostra::Vector2 PORTAL_TOUCH_SIZE_IN_GRID_CELLS(20.0f, 20.0f);
const Ostra::Vector2 MUDLIN_SPOUT_OFFSET(-4.0f, 8.0f);
const Ostra::Vector2 MUDLIN_OFFSET(-0.18f, -3.15f);
const Ostra::Vector2 LINES_TILE_SPEED(0.001f, -0.0005f);
const Ostra::Vector2 TUBE_EXIT_OFFSET(0.0f, 1.1f);
const Ostra::Vector2 TUBE_ENTER_OFFSET(0.0f, -1.1f);
const Ostra::Vector2 TILE_SPEED(0.005f, 0.0025f);

// Unrecognised text is not reported: "BlackOoze" matches after lowercasing, but "black_ooze" falls
// through to water.
FluidType stringToFluidType(std::string const& text)
{
    std::string lower = Ostra::StringHelper::toLower(text);
    if (lower == "steam") {
        return FT_STEAM;
    }
    if (lower == "blackooze") {
        return FT_BLACK_OOZE;
    }
    return FT_WATER;
}

// The argument is ignored, so even a value outside the enum gives the same folder name.
std::string storyLineToStr(StorylineType /*storyline*/) { return "tarrow"; }

}  // namespace TC
