// KesselConstants — the earlier game's fixed tuning values and the
// enumerations its units share: simulation and grid sizes, touch radii,
// achievement thresholds, cut-in timings of the special bobbers, the special
// storyline's particle effects, character offsets, storylines, fluids and
// materials.
//
// Scalars are compile-time constants. The vectors are const globals filled by
// static initialisation before any game code runs; nothing changes them later.
// Run-time tuning goes through copies that the fluids and the world register
// with the value tweaker, never through these.
// Main thread only (nothing here is locked).
#pragma once

#include "Ostra/Math/Vector2.h"


namespace KesselConstants {

// --- Enumerations --------------------------------------------------------------

// A level pack's storyline (LevelPackInfo.Storyline); picks the level select layout.
enum StorylineType : int {
    ST_MUDLIN = 0,   // the hero's storyline (the default)
    ST_GRUMBO = 1,   // the second character's challenge storyline
    ST_LOST = 2,     // the lost levels
    ST_QUORREL = 3,  // the special bobber's storyline
};

// FluidType, NUM_FLUID_TYPES, FluidDescription and the fluid-name helpers
// live beside the fluid records (KesselFluidDescription.h).

// Material of a grid cell = palette index of the level image's colour. Indices
// 8 to 12 seed particles of fluid (index - 8) and leave the cell empty.
enum MaterialType : int {
    MT_EMPTY = 0,
    MT_DIRT = 1,
    MT_ROCK = 2,
    MT_ROCK_HIGHLIGHT = 3,
    MT_ROCK_SHADOW = 4,
    MT_ALGAE = 5,
    MT_COAL = 6,
    MT_ROOM_MARKER = 7,
    MT_FIRST_FLUID_SEED = 8,
    MT_LAST_FLUID_SEED = 12,
};

// --- Simulation and fluids -------------------------------------------------------

inline constexpr float PhysicsUpdateRate = 1.0f / 60.0f;  // seconds per fixed step
inline constexpr float PhysicsUpdateScaleFactor = 1.5f;   // frame time factor fed to the fixed steps
inline constexpr int NUM_PARTICLES = 400;                 // capacity of each fluid's particle set
inline constexpr float GRAVITY_MAG = 10.0f;
extern Ostra::Vector2 const GRAVITY;  // (-10, -10): only seeds the fluids until the first tilt reading
inline constexpr float H_DISTANCE = 2.5f;  // interaction distance of particles
inline constexpr float H_DISTANCE_SQR = H_DISTANCE * H_DISTANCE;
inline constexpr float CONSTRAINT_DISTANCE_FACTOR = 0.5f;    // constraint distance = H_DISTANCE x this
inline constexpr float CONSTRAINT_RESOLUTION_FACTOR = 0.6f;
inline constexpr float PARTICLE_COLLISION_RADIUS = 0.1f;     // push-out from a terrain segment
inline constexpr float COLLISION_DISTANCE = 1.5f;
inline constexpr int DEFAULT_COLLISION_RECORD_AMOUNT = 250;
inline constexpr int CELLS_PER_FROZEN_PARTICLE = 3;          // seeds the world's tweakable copy
inline constexpr int ROCK_CELLS_PER_LAVA_VS_ALGAE = 16;
inline constexpr int ALGAE_GROW_COUNT = 1;
inline constexpr int DIRT_KILL_COUNT = 35;                   // heat counter above which dirt burns away
inline constexpr float CONTAMINATED_VS_LAVA_BOMB_RADIUS = 6.0f;
inline constexpr float CONTAMINATED_VS_LAVA_BOMB_POWER = 400.0f;
inline constexpr float CONTAMINATED_VS_LAVA_BOMB_RADIUS_KILL_PERCENT = 0.3f;

// --- Grid, terrain and drawing ---------------------------------------------------

inline constexpr int GRID_NEAREST_SEARCH_MAX_RADIUS = 8;        // cells
inline constexpr int GRID_NEAREST_SEARCH_MAX_PATH_LENGTH = 10;  // cells
inline constexpr int GRID_NEAREST_EDGE_SEARCH_MAX_RADIUS = 2;   // cells
inline constexpr int VIS_BLOCK_SHIFT_SIZE = 5;                  // mesh blocks of 32 x 32 cells
inline constexpr int MATERIAL_EDGE_MAX_VERTS = 1000;
inline constexpr int MATERIAL_FILL_MAX_VERTS = 1500;
inline constexpr int WORLD_LAYER_BG = 0;
inline constexpr int WORLD_LAYER_PARTICLES = 1;
inline constexpr int WORLD_LAYER_TOP_PARTICLES = 3;

// --- Touch, objects and tilt -------------------------------------------------------

inline constexpr float TOUCH_RADIUS = 3.0f;  // world units cleared by a digging finger
inline constexpr int RUBBER_BOBBER_CUT_RADIUS = 4;  // cells
inline constexpr int DRAIN_CUT_RADIUS = 4;          // world units
inline constexpr int SWITCH_CUT_RADIUS = 3;         // world units
inline constexpr float INTERACTIVE_OBJECT_TOUCH_SLOP_RADIUS = 4.5f;
inline constexpr float INTERACTIVE_OBJECT_MAX_DRAG_VEL = 80.0f;
inline constexpr float SWITCH_MOMENTARY_DEFAULT_TIMEOUT = 0.5f;
inline constexpr float TILT_FACTOR_BONUS = 0.8f;
inline constexpr float COLLECTIBLE_TAP_DURATION = 0.3f;
inline constexpr int NUMBER_WATER_PARTICLES_FOR_SEED_HATCH = 5;
inline constexpr int NUMBER_WATER_PARTICLES_FOR_BOMB_HATCH = 0;
inline constexpr float SEED_ABSORB_PERIOD = 0.35f;
inline constexpr float BOMB_ABSORB_PERIOD = 0.1f;
inline constexpr int VACUUM_UPDATES_PER_OCCLUSION_UPDATE = 4;
inline constexpr float FAN_ACTIVATE_LENGTH = 2.0f;  // seconds of a fan sound's fade
inline constexpr int FAN_OPACITY_BASE = 85;
extern Ostra::Vector2 const PORTAL_TOUCH_SIZE_IN_GRID_CELLS;  // (26, 26)

// --- Camera, screens and characters -------------------------------------------------

inline constexpr float CAMERA_SCROLL_EXTRA_BUFFER = -0.0f;  // negative zero: acts as 0 everywhere
inline constexpr float MUDLIN_FOCUS_ZOOM_FACTOR = 0.6f;
inline constexpr float MUDLIN_FOCUS_ZOOM_DURATION = 0.5f;
inline constexpr float DEFAULT_TRANSITION_FADE_LENGTH = 0.5f;
inline constexpr float DEFAULT_TRANSITION_FADE_PAUSE_LENGTH = 0.1f;
inline constexpr float DESIRED_TEXT_LINE_HEIGHT = 21.0f;
inline constexpr float SETTINGS_INTRO_DURATION = 0.25f;
inline constexpr int CompletionRatePromptIncrement = 10;
extern Ostra::Vector2 const TILE_SPEED;           // (0.005, 0.0025)
extern Ostra::Vector2 const SETTINGS_OFFSET;      // (1, 0)
extern Ostra::Vector2 const MUDLIN_OFFSET;        // (0, -5): hero's actor from the room centre
extern Ostra::Vector2 const GRUMBO_OFFSET;        // (-3.3, -4.6): second character's actor
extern Ostra::Vector2 const MUDLIN_SPOUT_OFFSET;  // (-4, 8)
extern Ostra::Vector2 const GRUMBO_SPOUT_OFFSET;  // (7.5, 5.85)
extern Ostra::Vector2 const GRUMBO_FOOD_OFFSET;   // (5, -4.85)

// --- Achievements ------------------------------------------------------------------

inline constexpr int POISONWATERLOSSES_ACHIEVEMENT = 20;
inline constexpr int RUBBERBOBBERDEATH_ACHIEVEMENT = 50;
inline constexpr int SINGLECUT_ACHIEVEMENT_LEVEL_PACK_INDEX = 1;
inline constexpr int SINGLECUT_ACHIEVEMENT_LEVEL_INDEX = 6;
inline constexpr int QUICKFINISH_ACHIEVEMENT_STORYLINE = 0;
inline constexpr int QUICKFINISH_ACHIEVEMENT_LEVEL_PACK_INDEX = 2;
inline constexpr int QUICKFINISH_ACHIEVEMENT_LEVEL_INDEX = 16;
inline constexpr float QUICKFINISH_ACHIEVEMENT_TIME = 21.0f;
inline constexpr int QUICKFINISH_2_ACHIEVEMENT_STORYLINE = 1;
inline constexpr int QUICKFINISH_2_ACHIEVEMENT_LEVEL_PACK_INDEX = 0;
inline constexpr int QUICKFINISH_2_ACHIEVEMENT_LEVEL_INDEX = 4;
inline constexpr float QUICKFINISH_2_ACHIEVEMENT_TIME = 16.0f;
inline constexpr int ZADUVUZ_DASH_ACHIEVEMENT_LEVEL_PACK_INDEX = 4;
inline constexpr int ZADUVUZ_DASH_ACHIEVEMENT_LEVEL_INDEX = 16;
inline constexpr float ZADUVUZ_DASH_ACHIEVEMENT_TIME = 8.0f;
inline constexpr int NO_CONVERTER_ACHIEVEMENT_LEVEL_PACK_INDEX = 4;
inline constexpr int NO_CONVERTER_ACHIEVEMENT_LEVEL_INDEX = 2;
inline constexpr int LASTDROP_ACHIEVEMENT_LEVEL_PACK_INDEX = 1;
inline constexpr int LASTDROP_ACHIEVEMENT_LEVEL_INDEX = 8;
inline constexpr int RETRY_ACHIEVEMENT_PRESSED_COUNT = 7;

// --- Cut-ins of the mega, teleport and baby bobbers (seconds and zoom factors) -------

inline constexpr float MEGABOBBER_ZOOMIN_TIME = 1.5f;
inline constexpr float MEGABOBBER_TRANSFORM_TIME = 0.4f;
inline constexpr float MEGABOBBER_SHAKE_TIME = 2.0f;
inline constexpr float MEGABOBBER_INTRO_TIME = 1.75f;
inline constexpr float MEGABOBBER_ZOOMOUT_TIME = 0.5f;
inline constexpr float MEGABOBBER_ABSORB_PERIOD = 0.35f;  // the mega bobber's SEED_ABSORB_PERIOD
inline constexpr float MEGABOBBER_ZOOM_FACTOR = 0.4f;
inline constexpr float MEGABOBBER_SHOCKWAVE_TIME = 4.0f;
inline constexpr float TELEPORTBOBBER_ZOOMIN_TIME = 1.5f;
inline constexpr float TELEPORTBOBBER_INTRO_TIME = 4.0f;
inline constexpr float TELEPORTBOBBER_ZOOMOUT_TIME = 0.5f;
inline constexpr float TELEPORTBOBBER_ZOOM_FACTOR = 0.7f;
inline constexpr float BABYBOBBER_ZOOMIN_TIME = 1.5f;
inline constexpr float BABYBOBBER_TRANSFORM_TIME = 0.4f;
inline constexpr float BABYBOBBER_INTRO_TIME = 0.15f;
inline constexpr float BABYBOBBER_HEAVYINTRO_TIME = 0.35f;
inline constexpr float BABYBOBBER_ZOOMOUT_TIME = 0.3f;
inline constexpr float BABYBOBBER_ZOOM_FACTOR = 0.7f;

// --- Particle effects of the special bobber storyline ---------------------------------
// A puff (POOF), a burst of stars (STARBLAST: AMOUNT stars over ANGLE degrees,
// the second star texture at YELLOW_BOOST times the speed), single stars and
// warning stars; each APEX is the size apex of the effect's particles.

inline constexpr float QUORREL_POOF_STARTRADIUS = 3.5f;
inline constexpr float QUORREL_POOF_VELOCITY = 0.15f;
inline constexpr float QUORREL_POOF_LIFETIME = 0.75f;
inline constexpr float QUORREL_POOF_MINSIZE = 2.5f;
inline constexpr float QUORREL_POOF_MAXSIZE = 3.5f;
inline constexpr float QUORREL_POOF_APEX = 0.075f;
inline constexpr float QUORREL_STARBLAST_STARTRADIUS = 3.0f;
inline constexpr float QUORREL_STARBLAST_AMOUNT = 40.0f;
inline constexpr float QUORREL_STARBLAST_MAXSIZE = 4.0f;
inline constexpr float QUORREL_STARBLAST_MINSIZE = 1.0f;
inline constexpr float QUORREL_STARBLAST_MINVELOCITY = 0.02f;
inline constexpr float QUORREL_STARBLAST_MAXVELOCITY = 0.4f;
inline constexpr float QUORREL_STARBLAST_LIFETIME = 0.6f;
inline constexpr float QUORREL_STARBLAST_MAXROT = 5.0f;
inline constexpr float QUORREL_STARBLAST_ANGLE = 90.0f;
inline constexpr float QUORREL_STARBLAST_APEX = 0.075f;
inline constexpr float QUORREL_STARBLAST_YELLOW_BOOST = 2.0f;
inline constexpr float QUORREL_SINGLESTAR_SIZE = 1.2f;
inline constexpr float QUORREL_SINGLESTAR_SPAWNRADIUS = 2.5f;
inline constexpr float QUORREL_SINGLESTAR_LIFETIME = 2.5f;
inline constexpr float QUORREL_SINGLESTAR_APEX = 0.5f;
inline constexpr float QUORREL_SINGLESTAR_SPEEDRATIO = 0.175f;
inline constexpr float QUORREL_WARNINGSTAR_SIZE = 2.0f;
inline constexpr float QUORREL_WARNINGSTAR_SPAWNRADIUS = 2.5f;
inline constexpr float QUORREL_WARNINGSTAR_LIFETIME = 0.5f;
inline constexpr float QUORREL_WARNINGSTAR_APEX = 0.075f;

}  // namespace KesselConstants
