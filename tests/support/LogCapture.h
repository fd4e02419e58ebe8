// Capturing the engine log in tests: traces go to standard error through
// Ostra::Logger and are dropped below its process-wide minimum severity.
#pragma once

#include "Ostra/Utilities/Logger.h"
#include "TestSupport.h"

#include <string>
#include <utility>

namespace OstraTest {

// Everything the engine logs while the function runs, with the log's minimum
// severity lowered to `minimum` for the call and put back afterwards (also when
// the function throws). Each line carries its "[tag] SEVERITY:" prefix.
template <typename F>
std::string captureLog(F&& fn, int minimum = Ostra::Logger::SV_DEBUG)
{
    struct MinimumGuard {
        int saved = Ostra::Logger::mMinimalSeverityToLog;
        ~MinimumGuard() { Ostra::Logger::mMinimalSeverityToLog = saved; }
    } guard;
    Ostra::Logger::mMinimalSeverityToLog = minimum;
    return captureStderr(std::forward<F>(fn));
}

}  // namespace OstraTest
