// Tarrow::CalendarLevels — the dates of calendar levels (LevelInfo rows of
// Type 2): the clock they are compared with and the rule that decides how a
// level is shown. The level select's calendar and gift sprites
// (Screen_LevelSelect) are defined beside these, in CalendarLevels.cpp.
//
// Dates are whole seconds since 1970 as SQLite's strftime('%s', ...) reads
// the stored text (0 for an empty or unreadable date). "Now" is the device's
// local wall-clock time in the same count (Ostra::DateTime::
// getCurrentUnixLocalTime), so a date opens at that moment of the player's own
// day. Tests set the clock. Main thread only.
#pragma once

#include <string>

namespace Tarrow {
namespace CalendarLevels {

enum Outcome : int {
    kWaiting = 0,  // not unlocked and its StartDate is still to come: a calendar sprite, locked
    kOpening = 1,  // not unlocked and its StartDate has come: unlocked now, unwraps as a gift
    kExpired = 2,  // unlocked, past a non-zero EndDate: shown locked, the row keeps Unlocked
    kOpen = 3,     // an ordinary unlocked level
};

// The local wall-clock time, or the test clock while one is set.
long long now();
// Makes now() answer `seconds` until clearTestClock().
void setTestClock(long long seconds);
void clearTestClock();

// How a calendar level with these stored values is shown at `nowSeconds`.
Outcome classify(bool storedUnlocked, long long startDate, long long endDate, long long nowSeconds);
// Whether an outcome shows the level unlocked (it can be opened).
bool showsUnlocked(Outcome outcome);

// The alert text: `format` (a strftime format) with the date `startDate`
// broken down as UTC, so the stored date reads as written. At most 511 bytes;
// empty when the format yields nothing.
std::string alertText(std::string const& format, long long startDate);

}  // namespace CalendarLevels
}  // namespace Tarrow
