// TC — the game's fixed vocabulary and tuning: fluid kinds, the storyline kind,
// the level palette, the three fluid parameter records and the named constants
// read by the fluid solver, the level world, the level objects and the screens.
//
// Everything here is constant except GRAVITY, LevelEditorPalette and
// FluidDescriptions: those are plain globals holding their listed values from
// program start. Of the descriptions only the textures change later (the game's
// fluid-texture loader fills them, and may replace them after a graphics reset);
// treat every other field as read-only. Fluids copy the descriptions when they
// are built; a copy shares the textures.
//
// The texture handles live until program exit: whoever fills them should empty
// them again before the GL context goes away.
// Main thread only (nothing here is locked).
#pragma once

#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/Vector2.h"

#include <string>

namespace TC {

// Fluid kind; the number indexes FluidDescriptions and every per-fluid table.
enum FluidType : int {
    FT_STEAM = 0,
    FT_WATER = 1,
    FT_BLACK_OOZE = 2,
};

// How many fluid kinds there are (size of every per-fluid table).
inline constexpr int NUM_FLUID_TYPES = 3;

enum StorylineType : int {
    ST_MAIN = 1000,  // the only storyline the game uses
};

// Material of a level grid cell; equal to the palette index that makes it.
enum MaterialType : int {
    MT_EMPTY = 0,
    MT_DIRT = 1,            // the diggable material
    MT_ROCK = 2,
    MT_ICE = 3,             // holds frozen water
    MT_ALGAE = 4,
    MT_COAL = 5,
    MT_INVISIBLE_WALL = 6,  // solid, but neither dug nor drawn
};

// Simulation and drawing parameters of one fluid kind. Copyable; copies share
// the textures.
struct FluidDescription {
    int type = FT_WATER;  // the FluidType this record describes
    // Slot 0: the drop texture the fluid is drawn with; slots 1 and 2 are filled
    // by the loader but unused by the fluid code. Empty until loaded.
    Ostra::SharedPtr<Ostra::Texture> textures[3];
    Ostra::Color innerColor;        // body pass
    Ostra::Color outlineColor;      // outline pass
    Ostra::Color hotInnerColor;     // body of a particle above temperature 0 (colorMode 1)
    Ostra::Color hotOutlineColor;   // outline of such a particle
    Ostra::Color coldInnerColor;    // body of a particle below temperature 0 (colorMode 1)
    Ostra::Color coldOutlineColor;  // outline of such a particle
    float colorDensityLow = 0.0f;   // density where the colour ramp starts (colorMode 0)
    float colorDensityHigh = 0.0f;  // density where it ends (both ends use the same colour)
    float sizeLowDensity = 0.0f;    // drawn size at PARTICLE_SIZE_DENSITY_MIN; a new particle's size
    float sizeHighDensity = 0.0f;   // drawn size at PARTICLE_SIZE_DENSITY_MAX
    float h = 0.0f;                 // interaction radius
    float hSquared = 0.0f;          // h squared: the neighbour cut-off
    float gravityFactor = 0.0f;     // multiplies gravity (negative rises)
    float mass = 0.0f;              // mass of one particle
    float stiffness = 0.0f;         // pressure stiffness k
    float nearStiffness = 0.0f;     // near-pressure stiffness
    float restDensity = 0.0f;
    float viscosity = 0.0f;
    int colorMode = 0;              // 0: colour from the density ramp; 1: from temperature
    float orphanDensity = 0.0f;     // orphan candidate at density <= this; above 999 disables orphans
    float orphanSpeedSquared = 0.0f;  // ... and squared speed <= this
    float orphanTime = 0.0f;        // seconds an orphan lives before removal
    bool collisionBubbles = false;  // fast opposing particles may release bubbles
    float collisionBubbleSpeed = 0.0f;   // speed one of the pair must exceed
    float collisionBubbleChance = 0.0f;  // probability per qualifying pair, 0..1
    int collisionBubbleFirst = 0;   // first bubble texture slot used
    int collisionBubbleLast = 0;    // last slot used (inclusive)
    bool ambientBubbles = false;    // informational: spawning is governed by ambientBubbleChance
    float ambientBubbleSizeMin = 0.0f;
    float ambientBubbleSizeMax = 0.0f;
    float ambientBubbleChance = 0.0f;  // probability per crowded cell and spawning frame
    bool bubblesFloat = false;      // ambient bubbles get the rise force and wobble
    float bubbleRiseForce = 0.0f;   // upward force on a floating bubble
    float bubbleWobble = 0.0f;      // amplitude of the sideways force sin(2 x remaining life)
    int ambientBubbleFirst = 0;     // first texture slot for ambient bubbles
    int ambientBubbleLast = 0;      // last slot (inclusive)
};

// The three fluid records, indexed by FluidType.
extern FluidDescription FluidDescriptions[NUM_FLUID_TYPES];

// Level image palette: the index is the material type (0-6) or particle kind
// (7 water, 8 steam, 9 ooze, 10 hot ooze, 11 cold ooze) a pixel of that colour makes.
inline constexpr int NumColorsInLevelEditorPalette = 12;
extern Ostra::Color LevelEditorPalette[NumColorsInLevelEditorPalette];

// --- Vectors -----------------------------------------------------------------

extern Ostra::Vector2 GRAVITY;  // per-axis gravity magnitude, multiplied by the gravity direction
extern const Ostra::Vector2 PORTAL_TOUCH_SIZE_IN_GRID_CELLS;  // touch button over the hero at its portal
extern const Ostra::Vector2 MUDLIN_SPOUT_OFFSET;  // spout offset at the hero
extern const Ostra::Vector2 MUDLIN_OFFSET;        // hero figure offset from its portal
extern const Ostra::Vector2 LINES_TILE_SPEED;     // tile scroll of lined menu label backgrounds
extern const Ostra::Vector2 TUBE_EXIT_OFFSET;
extern const Ostra::Vector2 TUBE_ENTER_OFFSET;
extern const Ostra::Vector2 TILE_SPEED;           // tile scroll of a tiled label background

// --- Simulation and world ----------------------------------------------------

inline constexpr float PhysicsUpdateRate = 1.0f / 60.0f;  // seconds per fixed physics step
inline constexpr float PhysicsUpdateScaleFactor = 1.5f;
inline constexpr int NUM_PARTICLES = 400;           // particle capacity of each fluid
inline constexpr float GRAVITY_MAG = 10.0f;         // gravity for bodies outside the fluid solver
inline constexpr float H_DISTANCE = 2.5f;           // initial interaction radius h
inline constexpr float H_DISTANCE_SQR = 6.25f;
inline constexpr float CONSTRAINT_DISTANCE_FACTOR = 0.5f;    // minimum particle distance / h
inline constexpr float CONSTRAINT_RESOLUTION_FACTOR = 0.3f;  // overlap fraction resolved per pass
inline constexpr float PARTICLE_COLLISION_RADIUS = 0.1f;     // particle radius against objects
inline constexpr float COLLISION_DISTANCE = 2.25f;           // distance reporting a fluid-pair collision
inline constexpr int DEFAULT_COLLISION_RECORD_AMOUNT = 250;  // reserved collision records
inline constexpr int ALGAE_GROW_COUNT = 1;
inline constexpr float TOUCH_RADIUS = 3.0f;          // digging radius of a finger
inline constexpr float TOUCH_RADIUS_BONUS = 5.0f;    // ... in bonus levels
inline constexpr int GRID_NEAREST_SEARCH_MAX_RADIUS = 8;       // cells
inline constexpr int GRID_NEAREST_EDGE_SEARCH_MAX_RADIUS = 2;  // cells
inline constexpr int VIS_BLOCK_SHIFT_SIZE = 5;       // blocks are 2^5 cells square
inline constexpr int CELLS_PER_FROZEN_PARTICLE = 3;  // ice spacing: column mod 3 == row mod 3
inline constexpr int MATERIAL_EDGE_MAX_VERTS = 1200;
inline constexpr int MATERIAL_FILL_MAX_VERTS = 2000;
inline constexpr int WORLD_LAYER_BG = 0;
inline constexpr int WORLD_LAYER_PARTICLES = 1;
inline constexpr int WORLD_LAYER_TOP_PARTICLES = 3;
inline constexpr float TEMP_INCREMENT = 0.2f;
inline constexpr float TEMP_THRESHOLD = 4.0f;        // |temperature| of hot and cold ooze
inline constexpr bool OOZE_TURN_INERT_AFTER_REACTION = false;
inline constexpr float POOL_H_SCALE_STANDARD = 1.5f;
inline constexpr float POOL_H_SCALE_GENEROUS = 2.0f;
inline constexpr float VEL_THRESHOLD_COOLING = 3.0f;
inline constexpr float VEL_THRESHOLD_HEATING = 3.0f;
inline constexpr int MIX_EXPLOSION_PARTICLES_MIN = 4;
inline constexpr int MIX_EXPLOSION_PARTICLES_MAX = 50;
inline constexpr float MIX_EXPLOSION_RADIUS_MIN = 4.0f;
inline constexpr float MIX_EXPLOSION_RADIUS_MAX = 15.0f;
inline constexpr float MIX_EXPLOSION_POWER_MIN = 50.0f;
inline constexpr float MIX_EXPLOSION_POWER_MAX = 500.0f;
inline constexpr float CAMERA_SCROLL_EXTRA_BUFFER = -0.0f;

// --- Level objects -----------------------------------------------------------

inline constexpr int NUMBER_WATER_PARTICLES_FOR_SEED_HATCH = 5;
inline constexpr int NUMBER_WATER_PARTICLES_FOR_BOMB_HATCH = 0;
inline constexpr float SEED_ABSORB_PERIOD = 0.15f;        // seconds between absorptions
inline constexpr float MEGABOBBER_ABSORB_PERIOD = 0.175f;
inline constexpr float BOMB_ABSORB_PERIOD = 0.1f;
inline constexpr int RUBBER_BOBBER_CUT_RADIUS = 4;        // cells cleared around a star goal
inline constexpr int DRAIN_CUT_RADIUS = 4;
inline constexpr int SWITCH_CUT_RADIUS = 3;
inline constexpr float INTERACTIVE_OBJECT_TOUCH_SLOP_RADIUS = 4.5f;
inline constexpr float INTERACTIVE_OBJECT_MAX_DRAG_VEL = 80.0f;
inline constexpr float SWITCH_MOMENTARY_DEFAULT_TIMEOUT = 0.5f;
inline constexpr float COLLECTIBLE_TAP_DURATION = 0.3f;
inline constexpr int VACUUM_UPDATES_PER_OCCLUSION_UPDATE = 4;
inline constexpr float FAN_ACTIVATE_LENGTH = 2.0f;
inline constexpr int FAN_OPACITY_BASE = 85;
inline constexpr float MOMENTARY_DOOR_DURATION = 1.0f;

// --- Presentation ------------------------------------------------------------

inline constexpr int RETRY_ACHIEVEMENT_PRESSED_COUNT = 7;
inline constexpr float MUDLIN_FOCUS_ZOOM_FACTOR = 0.6f;
inline constexpr float MUDLIN_FOCUS_ZOOM_DURATION = 0.5f;
inline constexpr float DEFAULT_TRANSITION_FADE_LENGTH = 0.5f;
inline constexpr float DEFAULT_TRANSITION_FADE_PAUSE_LENGTH = 0.1f;
inline constexpr float DEFAULT_TRANSITION_WIDGET_SLIDE_LENGTH = 1.0f;
inline constexpr int CompletionRatePromptIncrement = 10;
inline constexpr float DESIRED_TEXT_LINE_HEIGHT = 21.0f;
inline constexpr int MIN_CHAPTERS_FOR_SCROLLBAR = 7;
inline constexpr float JIGGLE_DURATION = 0.5f;
inline constexpr float JIGGLE_CURVE_FACTOR = 0.25f;
inline constexpr int NUM_FLASHES_ON_FIRST_LEVEL = 5;
inline constexpr int NUM_FLASHES_ON_FAIL = 15;
inline constexpr float MUSIC_VOL = 0.5f;
inline constexpr float SFX_VOL = 1.0f;
inline constexpr float VOICE_VOL = 2.0f;
inline constexpr float IDLE_TIMEOUT = 90.0f;           // seconds until an idle remark
inline constexpr float IDLE_TIMEOUT_NO_INPUT = 20.0f;  // seconds without input until one

// --- Conversions -------------------------------------------------------------

// Case-insensitive: "steam" -> FT_STEAM, "blackooze" -> FT_BLACK_OOZE, "water"
// and every other text -> FT_WATER.
FluidType stringToFluidType(std::string const& text);

// Content folder name of a storyline: "tarrow" for every value.
std::string storyLineToStr(StorylineType storyline);

}  // namespace TC
