// Shell::showPlayerNotice — tells the player something the shell noticed (a
// link handed to the browser, a save that could not be written) with the
// newer game's one-button notice (screen 506), put above the current screens
// at once. `header` and `body` are text ids of the game's text table.
// Main thread only; the game's screens must be loaded.
#pragma once

#include <string>

namespace Shell {

void showPlayerNotice(char const* header, char const* body);
// The same with texts already in the player's language.
void showPlayerNoticeText(std::string const& header, std::string const& body);

}  // namespace Shell
