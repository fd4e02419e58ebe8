// Ostra assertions: internal invariants that stop the program.
//
// Unlike <cassert>, OSTRA_ASSERT stays on in release builds: a broken invariant
// in the engine is a programming error, and carrying on would only move the crash
// somewhere harder to read. The message names the source file and the expression.
#pragma once

namespace Ostra {

// Prints "Assertion failed: <expression>, file <file>, line <line>" to standard
// error and aborts. Never returns.
[[noreturn]] void assertionFailed(char const* expression, char const* file, int line);

}  // namespace Ostra

#define OSTRA_ASSERT(expr) \
    ((expr) ? static_cast<void>(0) : ::Ostra::assertionFailed(#expr, __FILE__, __LINE__))

// For the few asserts whose message text names a file other than the one that
// holds the check (templates living in headers, for instance).
#define OSTRA_ASSERT_AT(expr, text, file) \
    ((expr) ? static_cast<void>(0) : ::Ostra::assertionFailed(text, file, __LINE__))
