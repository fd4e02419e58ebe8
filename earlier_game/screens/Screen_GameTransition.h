// Kessel::Screen_GameTransition — the screen shown while the program leaves
// the earlier game (pushed as 31 by the demo bridge, named 19).
//
// With {"UnloadCharacters": 1} it waits until the screen transition has
// ended, counts two frames, and on the third releases what the earlier game
// holds in the shared engine services (its hero and Grumbo actors, the sound
// manager, its object and particle atlases), then sends 102 so that the bridge
// stops the demo. Any other value (or none) counts frames and does nothing.
// The back key and the widgets change nothing. Layout "/Data/SN_GameTransition.xml"
// is drawn until the unloading frame. Main thread only.
#pragma once

#include "earlier_game/screens/KesselScreen.h"
#include "Ostra/Utilities/Message.h"

namespace Kessel {

class Screen_GameTransition : public KSScreen, public Ostra::MessageReceiver {
public:
    static constexpr int kUnloadStep = 2;
    static constexpr int kHeroActor = 0;
    static constexpr int kGrumboActor = 1;
    static constexpr int kDemoUnloadedMessage = 102;

    Screen_GameTransition();

    void loadPropertyList(Ostra::PropertyList const& properties) override;
    // Analytics 11 (screen entered) and the layout.
    void enter() override;
    void exit() override {}
    void regainedTop() override {}
    void backKeyPressed() override {}
    void update(float dt, bool isTop) override;
    void draw(int layer) override;
    bool messageRx(Ostra::Message const& message) override;

    int mStep;                // 0, 1, 2, then 3 (done)
    bool mUnloadCharacters;
};

}  // namespace Kessel
