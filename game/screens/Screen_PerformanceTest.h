// Tarrow::Screen_PerformanceTest — the frame-rate test (screen 521), pushed by
// the in-game screen over a level opened for the test.
//
// While it is the top screen and its layout ("/Tarrow/Data/SN_PerformanceTest.xml":
// 0 a progress bar, 1 the retry notice, 2 the current rate) has loaded, it
// counts frames: one second of warm-up, then four seconds of measurement. The
// final rate leaves out the two longest frames seen since the first counted
// update. Above 25 frames per second the graphics level is accepted and
// stored with the frame-rate flag (Settings rows 'Graphics' and
// 'TargetFramerate'; the flag is 1 above 35); at or below 25 the test steps
// the level down (4, 2, 1), tells the level underneath to rebuild its
// graphics, and measures again without warm-up; below 25 at level 1 it stores
// 'Graphics' 0. Either end goes to the chapter select once.
//
// Each graphics level sets the platform's memory class (4: 512, 2: 128,
// 1: 64) and the platform flag word is rebuilt from its parts. A device
// without framebuffer objects starts at level 1. The back key does nothing.
//
// Owned by the screen manager; main thread only; needs the GL context current
// in enter().
#pragma once

#include "game/screens/KSScreen.h"

namespace Tarrow {

class Screen_PerformanceTest : public KSScreen {
public:
    enum WidgetId : int {
        kProgressBar = 0,
        kRetryLabel = 1,
        kRateLabel = 2,
    };
    static constexpr float kWarmUpSeconds = 1.0f;
    static constexpr float kMeasureSeconds = 4.0f;
    static constexpr float kAcceptedRate = 25.0f;      // frames per second needed to keep a level
    static constexpr float kHighRate = 35.0f;          // above it the stored frame-rate flag is 1
    static constexpr float kLiveHighRate = 45.0f;      // the same while measuring

    Screen_PerformanceTest();
    ~Screen_PerformanceTest() override;

    // Picks the starting level from the GL extensions, sets the memory class,
    // rebuilds the level's graphics and loads the layout.
    void enter() override;
    void exit() override;
    void loadPropertyList(Ostra::PropertyList const& properties) override;
    void beingStacked() override;
    void regainedTop() override;
    // One counted frame (see the header comment).
    void update(float dt, bool isTop) override;
    void draw(int layer) override;
    // Only marks the screen as leaving; the test goes on.
    void backKeyPressed() override;

    // The memory class written for a graphics level (4: 512, 2: 128, other: 64).
    static int memoryClassForLevel(int level);

    float mElapsed;
    int mFrames;
    int mGraphicsLevel;
    bool mWarmedUp;
    bool mDone;
    bool mReady;
    bool mLeft;
    float mLongestFrame;
    float mSecondLongestFrame;

protected:
    void _buildUI() override;
    void _finishedLoadingWidgets(void* data) override;
    // Tells the level underneath (when any) and the fluid textures to rebuild.
    virtual void _rebuildGraphics();

private:
    void _applyMemoryClass();
    void _finishMeasurement();
    void _leave();
};

}  // namespace Tarrow
