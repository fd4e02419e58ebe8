/*
 * Gives the shared vector constants their single definition; the header's extern declarations must
 * be seen first, since a const at namespace scope would otherwise be private to this unit.
 */
#include "earlier_game/world/KesselConstants.h"

namespace KesselConstants {

Ostra::Vector2 const GRAVITY(-10.0f, -10.0f);
Ostra::Vector2 const PORTAL_TOUCH_SIZE_IN_GRID_CELLS(26.0f, 26.0f);
Ostra::Vector2 const TILE_SPEED(0.005f, 0.0025f);
Ostra::Vector2 const SETTINGS_OFFSET(1.0f, 0.0f);
Ostra::Vector2 const MUDLIN_OFFSET(0.0f, -5.0f);
Ostra::Vector2 const GRUMBO_OFFSET(-3.3f, -4.6f);
Ostra::Vector2 const MUDLIN_SPOUT_OFFSET(-4.0f, 8.0f);
Ostra::Vector2 const GRUMBO_SPOUT_OFFSET(7.5f, 5.85f);
Ostra::Vector2 const GRUMBO_FOOD_OFFSET(5.0f, -4.85f);

}  // namespace KesselConstants
