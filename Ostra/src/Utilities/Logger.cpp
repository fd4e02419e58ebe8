#include "Ostra/Utilities/Logger.h"

#include "Ostra/Utilities/Assert.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace Ostra {

int Logger::mMinimalSeverityToLog = 0;

char const* Logger::severityToString(int idx)
{
    static char const* const names[] = {"VERBOSE", "DEBUG", "INFO", "WARN", "ERROR", "FATAL"};
    OSTRA_ASSERT_AT(0 <= idx && idx <= 5 && "Unknown severity", "0 <= idx && idx <= 5 && \"Unknown severity\"",
                    "Ostra/src/Utilities/Logger");
    return names[idx];
}

void Logger::printf(char const* tag, Severity severity, char const* format, ...)
{
    if (static_cast<int>(severity) < mMinimalSeverityToLog) {
        return;
    }
    // The head and the message go out in one write: standard error is not
    // buffered, so this halves the calls, and a line from another thread can
    // never land in the middle of it. Most lines fit the stack buffer and are
    // formatted once; a longer one is formatted again into one of its size.
    // Should the C library refuse to measure either part, the two are written
    // the plain way, one after the other.
    char const* const name = severityToString(severity);
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    char shortLine[512];
    int const headLength = std::snprintf(shortLine, sizeof shortLine, "[%s] %s:", tag, name);
    size_t const head = headLength < 0 ? 0 : static_cast<size_t>(headLength);
    int const bodyLength =
        headLength < 0             ? -1
        : head < sizeof shortLine ? std::vsnprintf(shortLine + head, sizeof shortLine - head, format, args)
                                   : std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (bodyLength < 0) {
        std::fprintf(stderr, "[%s] %s:", tag, name);
        std::vfprintf(stderr, format, again);
        va_end(again);
        return;
    }
    size_t const length = head + static_cast<size_t>(bodyLength);
    if (length < sizeof shortLine) {
        va_end(again);
        std::fwrite(shortLine, 1, length, stderr);
        return;
    }
    std::vector<char> line(length + 1);
    std::snprintf(line.data(), head + 1, "[%s] %s:", tag, name);
    std::vsnprintf(line.data() + head, length - head + 1, format, again);
    va_end(again);
    std::fwrite(line.data(), 1, length, stderr);
}

void Logger::missingContent(char const* tag, char const* kind, char const* name) {
    printf(tag, SV_ERROR, "missing content: %s '%s'\n", kind, name);
}

}  // namespace Ostra
