#include "Ostra/Utilities/Logger.h"

#include "Ostra/Utilities/Assert.h"

#include <cstdarg>
#include <cstdio>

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
    std::fprintf(stderr, "[%s] %s:", tag, severityToString(severity));
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

void Logger::missingContent(char const* tag, char const* kind, char const* name) {
    printf(tag, SV_ERROR, "missing content: %s '%s'\n", kind, name);
}

}  // namespace Ostra
