/*
 * Prints the failed expression and its place to standard error, then aborts, so it does not
 * return.
 */
#include "Ostra/Utilities/Assert.h"

#include <cstdio>
#include <cstdlib>

namespace Ostra {

void assertionFailed(char const* expression, char const* file, int line)
{
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expression, file, line);
    std::fflush(stderr);
    std::abort();
}

}  // namespace Ostra
