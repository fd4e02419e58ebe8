// A widget manager driven by scripted fingers, for the tests of the widget
// kinds that fingers drag (toggle, timed button, slider, slide wheel, spinner,
// scrollable group and set). The script runs against a real WidgetManager;
// the reports keep the float slots too.
#pragma once

#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "WidgetKindsTestSupport.h"

#include <cstdio>
#include <string>
#include <vector>

namespace OstraTest {

// One step of a finger script: 'd' down, 'm' move, 'l' lift (finger, x, y),
// 'u' a manager update of kDt seconds.
struct FingerStep {
    char op;
    int finger;
    float x;
    float y;
};

inline FingerStep fingerDown(int finger, float x, float y) { return {'d', finger, x, y}; }
inline FingerStep fingerMove(int finger, float x, float y) { return {'m', finger, x, y}; }
inline FingerStep fingerLift(int finger) { return {'l', finger, 0, 0}; }
inline FingerStep managerUpdate() { return {'u', 0, 0, 0}; }

// Records every report with all five slots: "event 5 b=1 f1=2.5 f2=0.625 i1=1 i2=0".
class FullEventLog : public EventLog {
public:
    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget*) override
    {
        char line[160];
        std::snprintf(line, sizeof line, "event %d b=%d f1=%g f2=%g i1=%d i2=%d", widgetId, int(ret.boolValue),
                      double(ret.floatValue1), double(ret.floatValue2), ret.intValue1, ret.intValue2);
        lines.push_back(line);
        reports.push_back(ret);
    }
    std::vector<Ostra::Widget::WidgetActionRet> reports;
};

class FingerScriptTest : public WidgetKindsTest {
protected:
    static constexpr float kDt = 0.02f;

    void run(std::vector<FingerStep> const& steps, float dt = kDt)
    {
        for (FingerStep const& step : steps) {
            switch (step.op) {
            case 'd': mManager.touchDown(step.finger, Ostra::Vector2(step.x, step.y)); break;
            case 'm': mManager.touchMoved(step.finger, Ostra::Vector2(step.x, step.y), Ostra::Vector2()); break;
            case 'l': mManager.touchUp(step.finger, Ostra::Vector2()); break;
            default: mManager.update(dt); break;
            }
        }
    }

    // `count` manager updates of `dt`.
    void updates(int count, float dt = kDt)
    {
        for (int i = 0; i < count; ++i) {
            mManager.update(dt);
        }
    }

    FullEventLog mLog;
    Ostra::WidgetManager mManager{&mLog, Ostra::Vector2(480, 320)};
};

}  // namespace OstraTest
