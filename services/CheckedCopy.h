// Services::copyCheckedFile — brings a file of the content tree into a
// download folder as if it had been downloaded: what was read is written to a
// new temporary file beside the target (Platform::FileWriter), and only a
// temporary whose size and SHA-256 are the expected ones, and that the
// caller's own check accepts, is renamed over the target. Whatever fails or
// is stopped leaves the target as it was and no temporary behind.
//
// The expected size and digest are the catalogue's when it lists them; what
// it does not list is checked against the source's own bytes, so a copy
// changed on its way is never applied either.
//
// Thread: any; nothing logs (the reason of a refusal is handed back).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace Services {

struct CheckedCopy {
    enum Result { Copied, Refused, Stopped };

    uint64_t maxBytes = 0;           // a larger source is refused unread
    uint64_t expectedSize = 0;       // 0: the source's size
    std::string expectedSHA256;      // "": the source's digest (lower or upper case hex)
    uint64_t chunkBytes = 256u << 10;
    // After each piece written: bytes done and the total. False stops the copy.
    std::function<bool(uint64_t done, uint64_t total)> progress;
    // The caller's check of the complete temporary file before the rename.
    std::function<bool(std::string const& temporaryPath)> accept;
    char const* acceptProblem = "it is not usable";

    // Copies `source` to `destination` (whose folder must exist). Refused and
    // Stopped set `problem` to a short reason.
    Result run(std::string const& source, std::string const& destination, std::string& problem) const;
};

}  // namespace Services
