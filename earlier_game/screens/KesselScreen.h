// Kessel::KSScreen — the base of every screen of the earlier game.
//
// It is the newer game's screen base (Tarrow::KSScreen: a widget manager over
// the whole screen with the screen as its handler, a sprite batch, touches to
// the widgets, fingers dropped when covered, push-button clicks from sound
// groups 140 and 141, the standard widget draw pass) with the earlier game's
// layouts: "/Data/SN_<name>.xml", found in the demo archive while it is
// mounted.
//
// Layouts load synchronously (the archive and folder sources answer inside
// the call); loadKesselLayout reports whether the file was read and parsed.
// A missing layout is reported as missing content and leaves the screen
// without widgets. Main thread only; the screen manager owns every screen.
#pragma once

#include "game/screens/KSScreen.h"

#include <string>

namespace Kessel {

class KSScreen : public Tarrow::KSScreen {
public:
    explicit KSScreen(unsigned name) : Tarrow::KSScreen(name) {}

    // "/Data/SN_" + name + ".xml".
    static std::string kesselLayoutPath(std::string const& name);

protected:
    // Fills the widget manager from kesselLayoutPath(name); true when it loaded.
    bool loadKesselLayout(std::string const& name);
};

}  // namespace Kessel
