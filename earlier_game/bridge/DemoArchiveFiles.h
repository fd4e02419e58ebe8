// Kessel::DemoArchiveFiles — taking files out of the demo archive safely.
//
// The archive arrives as a download, so each of its entries is outside input:
// an entry is copied to disk only when it reads whole (the zip reader checks
// its CRC), through a temporary file beside the destination whose size is
// checked before it is renamed over the destination. A failure leaves the
// destination as it was and no temporary file behind. Main thread only.
#pragma once

#include <string>

namespace Ostra {
class ZipArchiveReader;
}

namespace Kessel {
namespace DemoArchiveFiles {

// The whole of archive entry `entry` in `bytes`; an entry that is missing,
// empty or does not read whole (CRC) is a failure: false with `error` set.
bool read(Ostra::ZipArchiveReader& archive, std::string const& entry, std::string& bytes, std::string& error);

// Copies archive entry `entry` to the file `destination` as described above;
// an empty entry counts as a failure. False with `error` set on failure.
bool extract(Ostra::ZipArchiveReader& archive, std::string const& entry, std::string const& destination,
             std::string& error);

// Writes `length` bytes to `destination` through the platform's file writer (a
// new temporary file beside it, renamed into place; a link at `destination` is
// refused). False with `error` set on failure.
bool writeFileAtomically(std::string const& destination, char const* bytes, size_t length, std::string& error);

// True when `relative` is one or more '/'-separated parts, each non-empty,
// not "." or "..", without backslashes or control characters: a name that
// stays inside whatever folder it is appended to.
bool isSafeRelativeName(std::string const& relative);

}  // namespace DemoArchiveFiles
}  // namespace Kessel
