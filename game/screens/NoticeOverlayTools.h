// What the notice overlays of both games share: they sit above every screen
// through the screen manager's hooks, keep a turning busy indicator in the
// upper right corner, and take the touches that land on the notice shown.
// Their queues and banners keep their own rules (Tarrow::NotificationSingleton,
// Kessel::NotificationSingleton). Main thread only.
#pragma once

#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/Screens/ScreenManager.h"

#include <map>
#include <string>

namespace NoticeOverlay {

// Empties an engine hook slot when it still holds `ours` (another overlay's
// hook stays), so that nothing calls into an overlay that is gone.
inline void releaseHook(Ostra::SharedPtr<Ostra::Callback>& slot, Ostra::SharedPtr<Ostra::Callback> const& ours)
{
    if (slot.get() == ours.get()) {
        slot = Ostra::SharedPtr<Ostra::Callback>();
    }
}

// The busy indicator's state; `time` counts seconds since it was last switched.
struct BusyIndicator {
    Ostra::Vector2 shownPos;
    Ostra::Vector2 hiddenPos;  // off the right edge
    Ostra::Vector2* pos;
    float* angle;  // radians, kept in (-pi, pi]
    bool* busy;
    float* time;
};

// One frame of the indicator (its clock already advanced): while busy it eases
// a fifth of the way in per frame and turns once a second, and gives up after
// a minute; half a second after it was switched off it eases out again.
inline void stepBusyIndicator(BusyIndicator const& b, float dt)
{
    float const pi = 3.14159265358979f;
    if (*b.busy) {
        *b.pos = *b.pos + (b.shownPos - *b.pos) * 0.2f;
        *b.angle += dt * 2.0f * pi;
        while (*b.angle > pi) {
            *b.angle -= 2.0f * pi;
        }
        while (*b.angle <= -pi) {
            *b.angle += 2.0f * pi;
        }
        if (*b.time > 60.0f) {
            *b.busy = false;
            *b.time = 0.0f;
        }
    } else if (*b.time > 0.5f) {
        *b.pos = *b.pos + (b.hiddenPos - *b.pos) * 0.2f;
    }
}

// Offers a touch to the notice shown: moves and lifts always reach it; a
// finger landing inside its widgets is kept from the screens.
template <class Notice>
void routeTouch(Notice& notice, Ostra::WidgetManager& widgets, Ostra::ScreenManager::TouchResponderParameters& touch)
{
    switch (touch.touchType) {
    case 0:
        if (widgets.getBoundingArea().contains(touch.position)) {
            notice.touchDown(touch.fingerID, touch.position);
            touch.consumed = true;
        }
        break;
    case 1:
        notice.touchMoved(touch.fingerID, touch.position, touch.previousPosition);
        break;
    case 2:
        notice.touchUp(touch.fingerID, touch.position);
        break;
    default:
        break;
    }
}

// A notice's states, the same in both games: 0 coming in, 2 shown, 1 going
// out, 3 done.
enum NoticeState : int { NOTICE_IN = 0, NOTICE_OUT = 1, NOTICE_SHOWN = 2, NOTICE_DONE = 3 };

// The state after `state` and the clock it starts from: going out starts at 0
// with a way out of its own, else at the end of the way in (played backwards).
inline void nextNoticeState(int& state, float& timer, float inLength, float outLength)
{
    switch (state) {
    case NOTICE_IN:
        state = NOTICE_SHOWN;
        timer = 0.0f;
        break;
    case NOTICE_SHOWN:
        state = NOTICE_OUT;
        timer = outLength != 0.0f ? 0.0f : inLength;
        break;
    case NOTICE_OUT:
        state = NOTICE_DONE;
        timer = 0.0f;
        break;
    default:
        break;
    }
}

// One frame of a notice's states; `step` is the clock's advance. applyIn and
// applyOut pose the notice at the current clock, next() leaves the state
// (the notice's own goToNextState). A negative hold stays until told.
template <class ApplyIn, class ApplyOut, class Next>
void stepNoticeState(int state, float& timer, float holdTime, float inLength, float outLength, float step,
                     ApplyIn applyIn, ApplyOut applyOut, Next next)
{
    switch (state) {
    case NOTICE_IN:
        applyIn();
        if (timer >= inLength) {
            next();
        } else {
            timer += step;
        }
        break;
    case NOTICE_SHOWN:
        timer += step;
        if (holdTime >= 0.0f && timer > holdTime) {
            next();
        }
        break;
    case NOTICE_OUT:
        if (outLength == 0.0f) {
            if (timer > 0.0f) {
                applyIn();
                timer -= step;
            } else {
                next();
            }
        } else if (timer < outLength) {
            applyOut();
            timer += step;
        } else {
            next();
        }
        break;
    default:
        break;
    }
}

// Registers `notice` under `name` and takes it over; false (the caller keeps
// it) when it is null or the name is taken.
template <class Notice>
bool registerNotice(std::map<std::string, Notice*>& registry, std::string const& name, Notice* notice)
{
    if (!notice || registry.count(name)) {
        return false;
    }
    registry[name] = notice;
    return true;
}

// Deletes every registered notice and drops every waiting request.
template <class Notice, class Queue>
void deleteNotices(std::map<std::string, Notice*>& registry, Queue& queue)
{
    for (auto& entry : registry) {
        delete entry.second;
    }
    registry.clear();
    while (!queue.empty()) {
        queue.pop();
    }
}

}  // namespace NoticeOverlay
