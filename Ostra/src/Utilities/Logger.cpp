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
    OSTRA_ASSERT(0 <= idx && idx <= 5 && "Unknown severity");
    return names[idx];
}

void Logger::printf(char const* tag, Severity severity, char const* format, ...)
{
    if (static_cast<int>(severity) < mMinimalSeverityToLog) {
        return;
    }
    // The head and the message go out in one write: standard error is not
    // buffered, so this halves the calls, and a line from another thread can
    // never land in the middle of it.
    char const* const name = severityToString(severity);
    int const headLength = std::snprintf(nullptr, 0, "[%s] %s:", tag, name);
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    int const bodyLength = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (headLength < 0 || bodyLength < 0) {
        va_end(args);
        return;
    }
    size_t const head = static_cast<size_t>(headLength);
    size_t const body = static_cast<size_t>(bodyLength);
    std::vector<char> line(head + body + 1);
    std::snprintf(line.data(), head + 1, "[%s] %s:", tag, name);
    std::vsnprintf(line.data() + head, body + 1, format, args);
    va_end(args);
    std::fwrite(line.data(), 1, line.size() - 1, stderr);
}

void Logger::missingContent(char const* tag, char const* kind, char const* name) {
    printf(tag, SV_ERROR, "missing content: %s '%s'\n", kind, name);
}

}  // namespace Ostra
