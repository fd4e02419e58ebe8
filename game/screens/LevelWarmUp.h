// Tarrow::LevelWarmUp — a level drawn once out of sight during the main menu's
// first load, so that the first level a player opens appears as quickly as
// every later one.
//
// A level's first frame costs several times a later one: software GL builds a
// program for every combination of blending, texture formats and target it
// meets for the first time, and a level meets dozens. Those programs belong to
// the GL context, not to the level, so drawing any level once makes every
// level's first frame cheap. drawAhead() builds the level's world as the level
// screen does, draws one frame into the current framebuffer (the frame's own
// clear then hides it) and drops the world again.
//
// Nothing a player can see or replay changes: the random sequence and the
// phases levels carry on from each other continue after the call exactly
// where they stood before it, the hero actor the screens share is not
// touched, no sound plays and no save is written. GL state is
// left as the engine's record says (GraphicsGL).
//
// Main thread, with the game's GL context current.
#pragma once

#include <string>

namespace Tarrow {

class LevelWarmUp {
public:
    // Builds `levelPath` (a level picture's content path), draws it once and
    // drops it. False, with nothing drawn, when the level could not be built,
    // or when a file source may answer later (the developer's cloud folder):
    // the world would have to outlive the call.
    static bool drawAhead(std::string const& levelPath);
};

}  // namespace Tarrow
