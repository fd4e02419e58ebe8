// Kessel::PlayScreenLink — what the screens laid over the earlier game's play
// screen (the pause overlay and the results popup) ask of it.
//
// The play screen (screen 1) implements this interface; the overlay and the
// popup find it with playScreenLink(), which looks screen 1 up on the
// engine's stack. They never hold the pointer across frames: the play screen
// may be popped at any commit. Tests put a stand-in screen named 1 on the
// stack instead. Main thread only.
#pragma once

namespace Ostra {
class GameScreen;
}

namespace Kessel {

class PlayScreenLink {
public:
    virtual ~PlayScreenLink();

    // Writes the visit's statistics of the current level (once per visit;
    // later calls do nothing).
    virtual void preloadLevel(bool writeStats) = 0;
    // Starts loading the level after the current one (behind its own fade
    // when slowFade is set).
    virtual void nextLevel(bool slowFade, bool fromOverlay) = 0;
    // Starts loading the current level again.
    virtual void replayLevel(bool slowFade) = 0;
    // While set the level draws nothing (the popup covers it).
    virtual void setIsDrawPause(bool paused) = 0;
    // True once the level being loaded is ready to be shown.
    virtual bool finishedLoading() const = 0;
};

// The play screen on the engine's stack (screen 1) when it offers the link; else null.
PlayScreenLink* playScreenLink();

}  // namespace Kessel
