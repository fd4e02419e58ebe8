// Kessel::MenuNavigation — the moves between the earlier game's menu screens
// that the main menu, the level select and the settings share: replacing the
// whole stack behind the standard fade, asking whether the earlier game's
// loader serves a screen (and falling back to one it serves), broadcasting
// the category-16 messages the screens send, and one-shot sounds.
//
// The earlier game replaces the stack on every move: pop all, push one,
// commit. A screen number that its loader does not serve would leave the
// stack empty, so every move names the screen it wants and a served fallback.
//
// Main thread only; nothing here keeps state.
#pragma once

#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Utilities/PropertyList.h"

#include <string>

namespace Kessel {
namespace MenuNavigation {

// Message category of every message the earlier game's screens send.
inline constexpr unsigned kCategory = 16;

// Whether the earlier game's screen loader makes a screen for `screenId`.
bool isServed(unsigned screenId);
// `screenId` when it is served, else `fallback`.
unsigned servedOr(unsigned screenId, unsigned fallback);

// Commits the queued changes with the standard fade (transition 1, 0.5 s,
// pause 0.1 s, the game's fade properties).
void commitStandardFade();
// Pops every screen, pushes `screenId` (or `fallback` when the loader does
// not serve it) with `properties` and commits with the standard fade.
void replaceStack(unsigned screenId, unsigned fallback, Ostra::PropertyList const& properties);

// Broadcasts message `id` (category 16) with no properties.
void broadcast(int id);
// Broadcasts the analytics message 11 {"Event": "ScreenEvent", "ScreenEnter": screenName}.
void reportScreenEnter(std::string const& screenName);
// Plays one sound of `group` at volume 1 and pitch 1.
void playSound(int group);
// The texture `name` (platform tags apply), loaded now; empty when it cannot be read.
Ostra::SharedPtr<Ostra::Texture> texture(std::string const& name);

}  // namespace MenuNavigation
}  // namespace Kessel
