/*
 * Keeps one program-wide count of presented frames and the time of the latest; markPresented
 * updates both together.
 */
#include "Ostra/Utilities/FrameClock.h"

namespace Ostra {

uint64_t FrameClock::sPresentCount = 0;
FrameClock::TimePoint FrameClock::sLastPresented;

void FrameClock::markPresented(TimePoint when)
{
    ++sPresentCount;
    sLastPresented = when;
}

uint64_t FrameClock::presentCount() { return sPresentCount; }

FrameClock::TimePoint FrameClock::lastPresented() { return sLastPresented; }

}  // namespace Ostra
