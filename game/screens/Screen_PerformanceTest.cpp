/*
 * Measures how fast the level underneath runs and settles on a graphics level the device can keep
 * up with. enter() prepares the platform flags and the graphics for the starting level; once the
 * layout is in, update() gathers time, frame count and the two longest frames, and hands over to
 * _finishMeasurement() when enough time has passed. That either stores a result and leaves, or
 * lowers the level and restarts the count, so the same path runs again. mReady opens the counting
 * and mDone ends it.
 */
#include "game/screens/Screen_PerformanceTest.h"

#include "game/progress/GameSettings.h"
#include "game/progress/SaveDatabaseNames.h"
#include "game/screens/Notifications.h"
#include "game/screens/ScreenSettings.h"
#include "game/screens/ScreenTypes.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_ProgressBar.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/PlatformManager.h"

#include <string>

namespace Tarrow {

namespace {

// The arguments follow the order of the clauses: first the value to assign, then the name that
// selects the row. Swapped, the update would look for a row named after the number.
void writeSetting(char const* name, int value)
{
    namespace S = DB::Settings;
    Ostra::DatabaseManager::updateEntry(DB::kSaveDatabaseKey, S::TABLE, DB::equalsArg(S::Value), DB::equalsArg(S::Name),
                                        Ostra::SqlArgs{std::to_string(value), name});
}

}  // namespace

Screen_PerformanceTest::Screen_PerformanceTest()
    : KSScreen(ST_PERFORMANCE_TEST),
      mElapsed(0.0f),
      mFrames(0),
      mGraphicsLevel(4),
      mWarmedUp(false),
      mDone(false),
      mReady(false),
      mLeft(false),
      mLongestFrame(0.0f),
      mSecondLongestFrame(0.0f)
{
}

Screen_PerformanceTest::~Screen_PerformanceTest() = default;

int Screen_PerformanceTest::memoryClassForLevel(int level)
{
    if (level >= 4) {
        return 512;
    }
    // Level 3 would get 64 here, but the test steps from 4 straight to 2 and does not ask for it.
    return level == 2 ? 128 : 64;
}

void Screen_PerformanceTest::enter()
{
    Ostra::GraphicsGL::Extensions const* extensions = Ostra::GraphicsGL::getExtensions();
    if (!extensions || !extensions->framebufferObject) {
        mGraphicsLevel = 1;
    }
    // The memory class is set before the rebuild, so that graphics code reading the platform flags
    // while it rebuilds finds the new class.
    _applyMemoryClass();
    _rebuildGraphics();
    _buildUI();
}

void Screen_PerformanceTest::exit() {}

void Screen_PerformanceTest::loadPropertyList(Ostra::PropertyList const&) {}

void Screen_PerformanceTest::beingStacked() {}

void Screen_PerformanceTest::regainedTop() {}

void Screen_PerformanceTest::backKeyPressed() { mIsLeaving = true; }

void Screen_PerformanceTest::_buildUI() { _loadLayout("PerformanceTest"); }

void Screen_PerformanceTest::_finishedLoadingWidgets(void* data)
{
    if (layoutLoadedFlag(data)) {
        mReady = true;
    }
}

void Screen_PerformanceTest::_applyMemoryClass()
{
    Ostra::PlatformManager* platform = Ostra::PlatformManager::getInstancePtr();
    platform->mMemoryLevel = memoryClassForLevel(mGraphicsLevel);
    // Built afresh from the four parts. Merging the new class into the old word would leave both
    // 512 and 128 set after a step down.
    platform->mPlatformFlags =
        platform->mDisplayType | platform->mDeviceType | platform->mPerformanceLevel | platform->mMemoryLevel;
}

void Screen_PerformanceTest::_rebuildGraphics()
{
    if (Ostra::GameScreen* game = Ostra::ScreenManager::getScreenWithName(ST_GAME)) {
        game->recreateGraphicsContext();
    }
    GameSettings::reloadFluidTextures();
}

void Screen_PerformanceTest::update(float dt, bool isTop)
{
    // Time spent under another screen is not counted, so it cannot pull the rate down.
    if (!mReady || !isTop) {
        return;
    }
    mWidgetManager->update(dt);
    if (mDone) {
        return;
    }
    Ostra::Logger::printf("ZKF", Ostra::Logger::SV_VERBOSE, "elapsed: [%f] frame: [%d]\n", double(dt), mFrames);
    mElapsed += dt;
    mFrames += 1;
    // Keeps the two largest times in order. Frames of 0.05, 0.02 and 0.03 seconds leave 0.05 and
    // 0.03: the third beats 0.02 but not 0.05, so it takes second place.
    if (dt > mSecondLongestFrame) {
        if (dt > mLongestFrame) {
            mSecondLongestFrame = mLongestFrame;
            mLongestFrame = dt;
        } else {
            mSecondLongestFrame = dt;
        }
    }
    if (!mWarmedUp) {
        if (mElapsed < kWarmUpSeconds) {
            return;
        }
        // The frame that ends the warm-up carries on with zero time and zero frames, so it shows a
        // rate of 0 and a bar at 0.
        mElapsed = 0.0f;
        mFrames = 0;
        mWarmedUp = true;
    }

    Ostra::Widget* bar = mWidgetManager->getWidget(kProgressBar);
    if (bar && bar->getWidgetType() == Ostra::WT_PROGRESS_BAR) {
        // After 2 of the 4 seconds the value is 0.5; the last frame may carry it slightly past 1.
        static_cast<Ostra::Widget_ProgressBar*>(bar)->updateValue(mElapsed / kMeasureSeconds);
    }
    // No time counted yet (the first frame after the warm-up, or frames of
    // no length) has no rate; the infinite one would not fit the label's int.
    float const rate = (mFrames > 0 && mElapsed > 0.0f) ? float(mFrames) / mElapsed : 0.0f;
    Ostra::Widget* rateWidget = mWidgetManager->getWidget(kRateLabel);
    if (rateWidget && rateWidget->getWidgetType() == Ostra::WT_LABEL) {
        static_cast<Ostra::Widget_Label*>(rateWidget)->setText(std::to_string(int(rate)));
    }
    // A provisional flag, set again in each measured frame. An accepted measurement replaces it
    // with one judged against kHighRate.
    GameSettings::TargetFramerate = rate > kLiveHighRate ? 1 : 0;

    if (mElapsed >= kMeasureSeconds) {
        _finishMeasurement();
    }
}

void Screen_PerformanceTest::_finishMeasurement()
{
    // With 120 frames in 4.0 seconds and longest frames of 0.2 and 0.1, 118 frames over 3.7
    // seconds give about 31.9: accepted, with the frame-rate flag at 0.
    float const trimmedTime = mElapsed - mLongestFrame - mSecondLongestFrame;
    int const trimmedFrames = mFrames - 2;
    // The two longest frames may come from the warm-up and outweigh what is
    // left; then the untrimmed rate is the honest one.
    float const rate = (trimmedFrames > 0 && trimmedTime > 0.0f) ? float(trimmedFrames) / trimmedTime
                                                                  : float(mFrames) / mElapsed;
    Ostra::Logger::printf("ZKF", Ostra::Logger::SV_VERBOSE,
                          "Avg framerate: [%f] Highest Frame: [%f] Second Highest Frame: [%f] \n", double(rate),
                          double(mLongestFrame), double(mSecondLongestFrame));
    if (rate > kAcceptedRate) {
        GameSettings::TargetFramerate = rate > kHighRate ? 1 : 0;
        writeSetting(DB::Settings::Graphics, mGraphicsLevel);
        writeSetting(DB::Settings::TargetFramerate, GameSettings::TargetFramerate);
        _leave();
        mDone = true;
        return;
    }
    if (mGraphicsLevel > 1) {
        mGraphicsLevel -= 1;
        // Level 3 is skipped: 4 becomes 3 and at once 2, while 2 becomes 1.
        if (mGraphicsLevel == 3) {
            mGraphicsLevel = 2;
        }
        _applyMemoryClass();
        _rebuildGraphics();
        // mWarmedUp stays set, so the next frame already counts towards the new measurement.
        mElapsed = 0.0f;
        mFrames = 0;
        Ostra::Widget* notice = mWidgetManager->getWidget(kRetryLabel);
        if (notice && notice->getWidgetType() == Ostra::WT_LABEL) {
            static_cast<Ostra::Widget_Label*>(notice)->setText(
                Ostra::TextManager::getString(mGraphicsLevel == 2 ? "FRAMERATE_CHECK_1" : "FRAMERATE_CHECK_2"));
        }
        return;
    }
    // Reached when level 1 was too slow as well, so there is no lower level left to try.
    writeSetting(DB::Settings::Graphics, 0);
    NotificationSingleton::getInstancePtr()->reloadWidgets();
    _leave();
    mDone = true;
}

void Screen_PerformanceTest::_leave()
{
    if (mLeft) {
        return;
    }
    mLeft = true;
    ScreenSettings::goChapterSelect(true, Ostra::PropertyList());
}

void Screen_PerformanceTest::draw(int layer)
{
    // The call below takes no layer, so it runs once for each layer asked for other than 0.
    if (layer == 0) {
        return;
    }
    _drawBackdropPasses();
}

}  // namespace Tarrow
