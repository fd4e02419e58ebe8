// Ostra::Logger — the one diagnostic channel of the engine and the games.
//
// A static printf-style function that writes "[tag] SEVERITY:" and the formatted
// message to standard error, nothing more: no newline is added (formats carry
// their own), no time, no buffering of our own. Messages below the process-wide
// minimum are dropped; the minimum starts at 0 (everything) and the shell raises
// it to SV_ERROR at start-up. Main thread only.
#pragma once

namespace Ostra {

class Logger {
public:
    enum Severity : int {
        SV_VERBOSE = 0,
        SV_DEBUG = 1,
        SV_INFO = 2,
        SV_WARN = 3,
        SV_ERROR = 4,
        SV_FATAL = 5,
    };

    // Writes the message when `severity` >= mMinimalSeverityToLog. A severity
    // outside 0..5 (that passes the filter) is an assertion.
    static void printf(char const* tag, Severity severity, char const* format, ...)
        __attribute__((format(printf, 3, 4)));

    // Reports content the program asked for and cannot have: a file that is
    // not shipped, or a group, scene or entry that a shipped file lacks. Every
    // such report has one form, "missing content: <kind> '<name>'", at error
    // severity, so that a walk through the program can find them all.
    static void missingContent(char const* tag, char const* kind, char const* name);

    // The printed name of a severity ("VERBOSE" .. "FATAL"); asserts on others.
    static char const* severityToString(int severity);

    static int mMinimalSeverityToLog;
};

}  // namespace Ostra
